// The sequencer's own screens: probability and settings pages, sequence view, gesture, chain
// and parameter-recording screens. A screen not built yet stands as its base.
#pragma once

#include "ui/UiScreenBase.h"
#include "ui/UiScreenMoreBase.h"
#include "ui/UiScreenSeqGesture.h"
#include "ui/UiScreenSeqParamRec.h"
#include "ui/UiScreenSeqProb.h"
#include "ui/UiScreenSeqSettings.h"
#include "ui/UiScreenSeqView.h"

namespace ui {

class UiScreenSeqChain : public UiScreenBase {
  public:
    using UiScreenBase::UiScreenBase;
};

}  // namespace ui
