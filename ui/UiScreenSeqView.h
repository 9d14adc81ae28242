// The sequence view: the sequencer's piano roll full width, notes 12 to 96, following the play
// position while the screen is shown; EXIT returns to the page of the current mode.
#pragma once

#include "ui/UiComponentSeqGrid.h"
#include "ui/UiScreenBase.h"

class Sequencer;

namespace ui {

class UiScreenSeqView : public UiScreenBase {
  public:
    static constexpr int WIDTH = 256;
    static constexpr int COLUMNS = 85;
    static constexpr int LOWEST_NOTE = 12;

    explicit UiScreenSeqView(const ui_screen_construction_args_t& args);

    void update() override { grid_.refreshIfDirty(); }
    void onSoftButton3Press() override;
    void onShow() override;
    void onHide() override;

    UiComponentSeqGrid& grid() { return grid_; }

  private:
    Sequencer* sequencer() const;
    UiComponentSeqGrid grid_;
};

}  // namespace ui
