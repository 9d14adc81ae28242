#include "ui/UiScreenConfirmInitSeqBank.h"

#include <cstdio>

#include "elements/PanelState.h"
#include "sequencer/Sequencer.h"
#include "ui/PylonUiMain.h"
#include "ui/UiStyleManager.h"
#include "ui/text/Localizer.h"

namespace ui {
namespace {

constexpr int STEADY = 2;
constexpr int TITLE = 948;     // "INITIALIZE SEQ BANK"
constexpr int WARNING = 950;   // "WARNING! THIS WILL OVERWRITE\nSEQ BANK"
constexpr int SURE = 952;      // "ARE YOU SURE?"
constexpr int SEQ_BANK = 479;  // "SEQ BANK"

class Confirm : public UiStateInitSeqBankBase {
  public:
    using UiStateInitSeqBankBase::UiStateInitSeqBankBase;
    void message() override { screen_->formatMessage(false); }
    void onConfirm() override { screen_->changeState(ConfirmInitSeqBankState::DoubleConfirm); }
};

class DoubleConfirm : public UiStateInitSeqBankBase {
  public:
    using UiStateInitSeqBankBase::UiStateInitSeqBankBase;
    void message() override { screen_->formatMessage(true); }
    void onConfirm() override { screen_->runInit(); }
};

}  // namespace

void UiStateInitSeqBankBase::enter() {
    if (PanelState* panel = screen_->panel()) {
        setLedMode(panel->panelInitButton, STEADY);
        panel->panelInitButton.ledLevel_ = 127;
    }
}

void UiStateInitSeqBankBase::exit() {
    if (PanelState* panel = screen_->panel()) panel->panelInitButton.ledLevel_ = 0;
}

UiScreenConfirmInitSeqBank::UiScreenConfirmInitSeqBank(const ui_screen_construction_args_t& args)
    : UiScreenBase(args),
      box_(std::make_unique<UiComponentTitledRect>(localizer_, styleManager_, screenObject_)) {
    setState(ConfirmInitSeqBankState::Confirm, std::make_unique<Confirm>(this));
    setState(ConfirmInitSeqBankState::DoubleConfirm, std::make_unique<DoubleConfirm>(this));
    messageLabel_ = lv_label_create(screenObject_);
    styleManager_->addStyle(messageLabel_, 3);
    styleManager_->addStyle(messageLabel_, 25);
    lv_obj_set_style_text_align(messageLabel_, LV_TEXT_ALIGN_CENTER, 0);
    lv_obj_align(messageLabel_, LV_ALIGN_TOP_MID, 0, 24);
    lv_label_set_text_static(messageLabel_, messageText_.data());
}

UiScreenConfirmInitSeqBank::~UiScreenConfirmInitSeqBank() = default;

Sequencer* UiScreenConfirmInitSeqBank::sequencer() const {
    return uiMain_ != nullptr ? uiMain_->sequencer_ : nullptr;
}

void UiScreenConfirmInitSeqBank::onHide() {
    currentState()->exit();
    currentState()->restoreLedModes();
}

void UiScreenConfirmInitSeqBank::showHomePage() {
    if (uiMain_ != nullptr) uiMain_->showScreen(homeScreenForMode(uiMain_->currentMode()));
}

void UiScreenConfirmInitSeqBank::formatMessage(bool secondQuestion) {
    auto text = [this](int id) { return localizer_ != nullptr ? localizer_->lookup(id) : ""; };
    const int bank = bankToInit_ >= 0 && bankToInit_ < 16 ? bankToInit_ : 0;
    Sequencer* s = sequencer();
    const char* name = s != nullptr ? s->seqManager().library_.bankNames_[bank].c_str() : "";
    if (secondQuestion) {
        std::snprintf(messageText_.data(), messageText_.size(), "%s\n%s %02d (%s)", text(SURE),
                      text(SEQ_BANK), bank + 1, name);
    } else {
        std::snprintf(messageText_.data(), messageText_.size(), "%s %02d (%s)", text(WARNING),
                      bank + 1, name);
    }
}

void UiScreenConfirmInitSeqBank::redraw() {
    lv_label_set_text_static(box_->titleLabel(),
                             localizer_ != nullptr ? localizer_->lookup(TITLE) : "");
    currentState()->message();
    lv_label_set_text_static(messageLabel_, messageText_.data());
    lv_obj_align(messageLabel_, LV_ALIGN_TOP_MID, 0, 24);
}

// The bank's stored sequences go first; the live ones follow. The current sequence is played by
// the router thread, so it is replaced there, with its saved state.
void UiScreenConfirmInitSeqBank::runInit() {
    const int bank = bankToInit_;
    Sequencer* s = sequencer();
    if (s != nullptr && bank >= 0 && bank < 16) {
        s->seqManager().library_.initBank(bank);
        const bool current = bank == s->currentBank();
        auto& sequences = s->banks()[static_cast<std::size_t>(bank)].sequences;
        for (int i = 0; i < static_cast<int>(sequences.size()); ++i) {
            if (current && i == s->currentSeq()) continue;
            sequences[static_cast<std::size_t>(i)] = Sequence{};
        }
        if (current) {
            if (uiMain_ != nullptr) uiMain_->sequenceName_.set(SEQUENCE_LIBRARY.defaultItemName);
            s->preparedSequence() = Sequence{};
            s->postCommand(SeqCommand::PasteAsSaved);
        }
    }
    showHomePage();
}

}  // namespace ui
