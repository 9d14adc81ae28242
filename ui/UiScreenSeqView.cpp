#include "ui/UiScreenSeqView.h"

#include "sequencer/Sequencer.h"
#include "ui/PylonUiMain.h"

namespace ui {

UiScreenSeqView::UiScreenSeqView(const ui_screen_construction_args_t& args)
    : UiScreenBase(args), grid_(screenObject_) {
    lv_obj_set_pos(grid_.canvas(), 0, 0);
    grid_.configure(WIDTH, COLUMNS, LOWEST_NOTE);
}

Sequencer* UiScreenSeqView::sequencer() const {
    return uiMain_ != nullptr ? uiMain_->sequencer_ : nullptr;
}

void UiScreenSeqView::onSoftButton3Press() {
    if (uiMain_ != nullptr) uiMain_->showScreen(homeScreenForMode(uiMain_->currentMode()));
}

// Only the shown grid receives the sequencer's rows; showing it again refills all nine.
void UiScreenSeqView::onShow() {
    if (Sequencer* s = sequencer()) s->requestPianoRoll(&grid_.model());
}

void UiScreenSeqView::onHide() {
    if (Sequencer* s = sequencer()) s->requestPianoRoll(nullptr);
}

}  // namespace ui
