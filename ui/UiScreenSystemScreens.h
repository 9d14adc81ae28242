// The value pop-up screen, the modulation assign screen and the system screens: menus, MIDI
// monitor, tuning, calibration, test and firmware-update screens. Each stands as its base with
// the references init hands it; their own behaviour is built on top.
#pragma once

#include <atomic>

#include "ui/UiScreenArrangement.h"
#include "ui/UiScreenAssign.h"
#include "ui/UiScreenAutoCal.h"
#include "ui/UiScreenBase.h"
#include "ui/UiScreenChordLearn.h"
#include "ui/UiScreenClockTest.h"
#include "ui/UiScreenCvCal.h"
#include "ui/UiScreenFwUpdate.h"
#include "ui/UiScreenMenu.h"
#include "ui/UiScreenMidiMonitor.h"
#include "ui/UiScreenMoreBase.h"
#include "ui/UiScreenOledTest.h"
#include "ui/UiScreenProgPanelUpdate.h"
#include "ui/UiScreenTuning.h"
#include "ui/UiScreenTuningMenu.h"
#include "ui/UiScreenValue.h"

namespace ui {

class UiScreenProgModMap;

}  // namespace ui
