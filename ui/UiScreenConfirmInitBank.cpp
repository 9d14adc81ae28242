#include "ui/UiScreenConfirmInitBank.h"

#include <cstdio>

#include "elements/PanelState.h"
#include "storage/PatchManager.h"
#include "ui/PylonUiMain.h"
#include "ui/UiPatchActions.h"
#include "ui/UiStyleManager.h"
#include "ui/text/Localizer.h"

namespace ui {
namespace {

constexpr int STEADY = 2;

class Confirm : public UiStateInitBankBase {
  public:
    using UiStateInitBankBase::UiStateInitBankBase;
    void message() override { screen_->formatMessage(false); }
    void onConfirm() override { screen_->changeState(ConfirmInitBankState::DoubleConfirm); }
};

class DoubleConfirm : public UiStateInitBankBase {
  public:
    using UiStateInitBankBase::UiStateInitBankBase;
    void message() override { screen_->formatMessage(true); }
    void onConfirm() override { screen_->runInit(); }
};

}  // namespace

void UiStateInitBankBase::enter() {
    if (PanelState* panel = screen_->panel()) {
        setLedMode(panel->panelInitButton, STEADY);
        panel->panelInitButton.ledLevel_ = 127;
    }
}

void UiStateInitBankBase::exit() {
    if (PanelState* panel = screen_->panel()) panel->panelInitButton.ledLevel_ = 0;
}

UiScreenConfirmInitBank::UiScreenConfirmInitBank(const ui_screen_construction_args_t& args)
    : UiScreenBase(args),
      box_(std::make_unique<UiComponentTitledRect>(localizer_, styleManager_, screenObject_)) {
    setState(ConfirmInitBankState::Confirm, std::make_unique<Confirm>(this));
    setState(ConfirmInitBankState::DoubleConfirm, std::make_unique<DoubleConfirm>(this));
    messageLabel_ = box_->makeMessageLabel();
    lv_label_set_text_static(messageLabel_, messageText_.data());
    makeSoftButton(0, 58);  // "CONFIRM"
    makeSoftButton(3, 50);  // "CANCEL"
}

UiScreenConfirmInitBank::~UiScreenConfirmInitBank() = default;

void UiScreenConfirmInitBank::onHide() {
    currentState()->exit();
    currentState()->restoreLedModes();
}

void UiScreenConfirmInitBank::formatMessage(bool secondQuestion) {
    auto text = [this](int id) { return localizer_ != nullptr ? localizer_->lookup(id) : ""; };
    const int bank = bankToInit_ >= 0 && bankToInit_ < 16 ? bankToInit_ : 0;
    const char* name = uiMain_ != nullptr && uiMain_->patches_ != nullptr
                           ? uiMain_->patches_->disk_.bankNames_[bank].c_str()
                           : "";
    if (secondQuestion) {
        std::snprintf(messageText_.data(), messageText_.size(), "%s\n%s %02d (%s)", text(952),
                      text(89), bank + 1, name);
    } else {
        std::snprintf(messageText_.data(), messageText_.size(), "%s %02d (%s)", text(949), bank + 1,
                      name);
    }
}

void UiScreenConfirmInitBank::redraw() {
    lv_label_set_text_static(box_->titleLabel(),
                             localizer_ != nullptr ? localizer_->lookup(947) : "");
    currentState()->message();
    lv_label_set_text_static(messageLabel_, messageText_.data());
    lv_obj_align(messageLabel_, LV_ALIGN_TOP_MID, 0, 24);
}

void UiScreenConfirmInitBank::runInit() {
    storage::PatchManager* patches = uiMain_ != nullptr ? uiMain_->patches_ : nullptr;
    if (patches == nullptr) return;
    const int bank = bankToInit_ >= 0 && bankToInit_ < 16 ? bankToInit_ : 0;
    // The card first: slots whose files could not go keep their patches, so memory and card
    // still agree after a failure.
    const int result = patches->disk_.initBank(bank);
    for (int i = 0; i < 16; ++i) {
        if (patches->disk_.itemNames_[bank][i] != patches->disk_.layout().defaultItemName &&
            result != 0) {
            continue;
        }
        patches->copySlotValues(INITIAL_SLOT, bank * 16 + i);
    }
    if (bank == patches->currentBank_) uiMain_->recallSlot(patches->selectedSlot(), true);
    showHomePage();
    if (result != 0) uiMain_->showPopup(FAILURE_TEXT);
}

void UiScreenConfirmInitBank::showHomePage() {
    if (uiMain_ != nullptr) uiMain_->showScreen(homeScreenForMode(uiMain_->currentMode()));
}

}  // namespace ui
