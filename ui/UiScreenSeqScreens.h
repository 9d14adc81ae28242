// The sequencer's own screens: probability and settings pages, sequence view, gesture, chain
// and parameter-recording screens. Each stands as its base until it is built on.
#pragma once

#include "ui/UiScreenBase.h"
#include "ui/UiScreenMoreBase.h"
#include "ui/UiScreenSeqView.h"

namespace ui {

class UiScreenSeqProb : public UiScreenMoreBase {
  public:
    static constexpr int TITLE_TEXT = 550;  // "PROB"
    explicit UiScreenSeqProb(const ui_screen_construction_args_t& args)
        : UiScreenMoreBase(args, TITLE_TEXT) {}
};

class UiScreenSeqSettings : public UiScreenMoreBase {
  public:
    static constexpr int TITLE_TEXT = 577;  // "SEQ SET"
    explicit UiScreenSeqSettings(const ui_screen_construction_args_t& args)
        : UiScreenMoreBase(args, TITLE_TEXT) {}
};

class UiScreenSeqGesture : public UiScreenBase {
  public:
    using UiScreenBase::UiScreenBase;
};

class UiScreenSeqChain : public UiScreenBase {
  public:
    using UiScreenBase::UiScreenBase;
};

class UiScreenSeqParamRec : public UiScreenBase {
  public:
    using UiScreenBase::UiScreenBase;
};

}  // namespace ui
