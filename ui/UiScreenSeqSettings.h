// The sequence settings page (51): eight settings of the current sequence as rows the
// data-entry control edits. Its show copies the sequence into the rows' elements; the engine's
// parameter pass hands an edited row back to the sequencer, which writes the sequence.
#pragma once

#include "ui/UiScreenMoreBase.h"

namespace ui {

class UiScreenSeqSettings : public UiScreenMoreBase {
  public:
    static constexpr int TITLE_TEXT = 577;  // "SEQ SET"

    explicit UiScreenSeqSettings(const ui_screen_construction_args_t& args);

    // SETTINGS: back to the current program page.
    void onSoftButton3Press() override { onBack(); }
    void onShow() override;
};

}  // namespace ui
