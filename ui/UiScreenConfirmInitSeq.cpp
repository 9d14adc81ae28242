#include "ui/UiScreenConfirmInitSeq.h"

#include "sequencer/SeqManager.h"
#include "sequencer/Sequencer.h"
#include "ui/PylonUiMain.h"
#include "ui/UiStyleManager.h"
#include "ui/text/Localizer.h"

namespace ui {
namespace {

constexpr int TITLE_TEXT = 954;  // "INITIALIZE SEQUENCE"
constexpr int BODY_TEXT = 955;   // "THIS WILL NOT OVERWRITE\nTHE SAVED SEQUENCE"
constexpr int INIT_TEXT = 941;   // "INIT"
constexpr int CANCEL_TEXT = 50;  // "CANCEL"

bool valid(int index) {
    return index >= 0 && index < SEQ_PER_BANK;
}

}  // namespace

UiScreenConfirmInitSeq::UiScreenConfirmInitSeq(const ui_screen_construction_args_t& args)
    : UiScreenBase(args),
      box_(std::make_unique<UiComponentTitledRect>(localizer_, styleManager_, screenObject_)) {
    bodyLabel_ = box_->makeMessageLabel();
    makeSoftButton(0, INIT_TEXT);
    makeSoftButton(3, CANCEL_TEXT);
}

UiScreenConfirmInitSeq::~UiScreenConfirmInitSeq() = default;

void UiScreenConfirmInitSeq::showHomePage() {
    if (uiMain_ != nullptr) uiMain_->showScreen(homeScreenForMode(uiMain_->currentMode()));
}

// The default content goes in on the router thread, which plays the current sequence; the
// screen hands it over through the mailbox and does not wait.
void UiScreenConfirmInitSeq::initialise() {
    Sequencer* s = uiMain_ != nullptr ? uiMain_->sequencer_ : nullptr;
    if (s != nullptr && valid(bank_) && valid(sequence_)) {
        uiMain_->seqNextBank_ = bank_;
        uiMain_->sequenceName_.set(SEQUENCE_LIBRARY.defaultItemName);
        s->preparedSequence() = Sequence{};
        s->postCommand(SeqCommand::SelectAndPaste, {0, 0, bank_, sequence_});
    }
    showHomePage();
}

void UiScreenConfirmInitSeq::redraw() {
    if (localizer_ == nullptr) return;
    lv_label_set_text_static(box_->titleLabel(), localizer_->lookup(TITLE_TEXT));
    lv_label_set_text_static(bodyLabel_, localizer_->lookup(BODY_TEXT));
}

}  // namespace ui
