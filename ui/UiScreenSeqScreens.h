// The sequencer's own screens: probability and settings pages, sequence view, gesture, chain
// and parameter-recording screens.
#pragma once

#include "ui/UiScreenBase.h"
#include "ui/UiScreenMoreBase.h"
#include "ui/UiScreenSeqChain.h"
#include "ui/UiScreenSeqGesture.h"
#include "ui/UiScreenSeqParamRec.h"
#include "ui/UiScreenSeqProb.h"
#include "ui/UiScreenSeqSettings.h"
#include "ui/UiScreenSeqView.h"
