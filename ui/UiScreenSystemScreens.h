// The value pop-up screen, the modulation assign screen and the system screens: menus, MIDI
// monitor, tuning, calibration, test and firmware-update screens. Each stands as its base with
// the references init hands it; their own behaviour is built on top.
#pragma once

#include <atomic>

#include "ui/UiScreenAssign.h"
#include "ui/UiScreenBase.h"
#include "ui/UiScreenChordLearn.h"
#include "ui/UiScreenMoreBase.h"
#include "ui/UiScreenValue.h"

namespace ui {

class UiScreenProgModMap;
class UiScreenTuning;

class UiScreenMidiMonitor : public UiScreenBase {
  public:
    using UiScreenBase::UiScreenBase;
};

class UiScreenMenu : public UiScreenMoreBase {
  public:
    static constexpr int TITLE_TEXT = 319;  // "MENU"
    explicit UiScreenMenu(const ui_screen_construction_args_t& args)
        : UiScreenMoreBase(args, TITLE_TEXT) {}
};

class UiScreenTuningMenu : public UiScreenMoreBase {
  public:
    static constexpr int TITLE_TEXT = 322;  // "TUNING"
    explicit UiScreenTuningMenu(const ui_screen_construction_args_t& args)
        : UiScreenMoreBase(args, TITLE_TEXT) {}
    UiScreenTuning* tuningScreen_ = nullptr;
};

class UiScreenArrangement : public UiScreenBase {
  public:
    using UiScreenBase::UiScreenBase;
};

class UiScreenTuning : public UiScreenBase {
  public:
    using UiScreenBase::UiScreenBase;
};

class UiScreenAutoCal : public UiScreenBase {
  public:
    using UiScreenBase::UiScreenBase;
};

class UiScreenCvCal : public UiScreenBase {
  public:
    using UiScreenBase::UiScreenBase;
};

class UiScreenClockTest : public UiScreenBase {
  public:
    using UiScreenBase::UiScreenBase;
};

class UiScreenOledTest : public UiScreenBase {
  public:
    using UiScreenBase::UiScreenBase;
};

class UiScreenFwUpdate : public UiScreenBase {
  public:
    using UiScreenBase::UiScreenBase;
};

}  // namespace ui
