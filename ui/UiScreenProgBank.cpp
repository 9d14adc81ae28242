/*
 * Lets the user pick a bank with the step buttons and load a patch from it, copy it, rename it or
 * start its initialising. Presses go to the current state object, which sets the LEDs in enter()
 * and calls back into the screen; selectedBank_, copySourceBank_ and copyDestBank_ carry the
 * choices between states. A copy runs from Normal through CopySelectingDest and
 * CopyWaitingForConfirm to copyBank(). Loading, copying and asking for an initialisation lead back
 * to Normal.
 */
#include "ui/UiScreenProgBank.h"

#include "elements/PanelState.h"
#include "storage/PatchManager.h"
#include "ui/PylonUiMain.h"
#include "ui/UiPatchActions.h"
#include "ui/UiScreenConfirmInitBank.h"
#include "ui/UiScreenEditName.h"
#include "ui/UiScreenProgSavePatch.h"
#include "ui/UiStyleManager.h"
#include "ui/text/Localizer.h"

namespace ui {
namespace {

constexpr int STEADY = 2;
constexpr int BLINKING = 4;

// The current bank's button is lit steadily; any other selected bank blinks, which marks it as
// picked but not current.
class Normal : public UiStateBankBase {
  public:
    using UiStateBankBase::UiStateBankBase;
    void enter() override {
        screen_->darkenProgButtons(*this);
        PanelState* panel = screen_->panel();
        const int selected = screen_->selectedBank_;
        if (panel == nullptr || selected < 0 || selected > 15) return;
        GlobalPanelToggle& button = panel->stepButton[selected];
        if (selected == screen_->currentBank()) {
            button.ledLevel_ = 127;
        } else {
            button.ledMode_ = BLINKING;
        }
    }
    void onProgStep(int index) override {
        screen_->selectedBank_ = index;
        screen_->changeState(ProgBankMode::Normal);
    }
    void onInitRelease() override { screen_->showInitConfirmation(); }
    void onEnter() override { screen_->loadFocusedPatch(); }
    void onCopy() override {
        // The source is fixed before the change of state, because CopySelectingDest::enter()
        // blinks it.
        screen_->copySourceBank_ = screen_->selectedBank_;
        screen_->changeState(ProgBankMode::CopySelectingDest);
    }
};

// Unlike Normal, it lights the selected bank steadily even if it is not the current one, so the
// bank that a release offers for initialising stands out.
class InitHeldDown : public UiStateBankBase {
  public:
    using UiStateBankBase::UiStateBankBase;
    void enter() override {
        screen_->darkenProgButtons(*this);
        const int selected = screen_->selectedBank_;
        if (screen_->panel() != nullptr && selected >= 0 && selected < 16) {
            screen_->panel()->stepButton[selected].ledLevel_ = 127;
        }
    }
    void onInitRelease() override { screen_->showInitConfirmation(); }
};

// Darkens the buttons and overrides no handler, whereas InitHeldDown opens the confirmation on
// release.
class InitingElsewhere : public UiStateBankBase {
  public:
    using UiStateBankBase::UiStateBankBase;
    void enter() override { screen_->darkenProgButtons(*this); }
};

class CopySelectingDest : public UiStateBankBase {
  public:
    using UiStateBankBase::UiStateBankBase;
    void enter() override {
        PanelState* panel = screen_->panel();
        if (panel == nullptr) return;
        setLedMode(panel->copyButton, STEADY);
        panel->copyButton.ledLevel_ = 127;
        // Darkening sets all step buttons back to STEADY, so the blink has to come after it.
        screen_->darkenProgButtons(*this);
        blink(screen_->copySourceBank_);
    }
    void exit() override {
        if (screen_->panel() != nullptr) screen_->panel()->copyButton.ledLevel_ = 0;
    }
    void onProgStep(int index) override {
        screen_->copyDestBank_ = index;
        screen_->changeState(ProgBankMode::CopyWaitingForConfirm);
    }
    void onInitRelease() override { screen_->showInitConfirmation(); }
    void onBack() override { screen_->changeState(ProgBankMode::Normal); }

  protected:
    // Checks only the bank number; callers must have made sure that panel() is not null.
    void blink(int bank) {
        if (bank >= 0 && bank < 16) screen_->panel()->stepButton[bank].ledMode_ = BLINKING;
    }
};

// Inherits the rest from CopySelectingDest, so another step press replaces the destination and
// back cancels the copy. The base enter() has to run first because it darkens the buttons: with
// source 2 and destination 5, buttons 2 and 5 end up blinking.
class CopyWaitingForConfirm : public CopySelectingDest {
  public:
    using CopySelectingDest::CopySelectingDest;
    void enter() override {
        CopySelectingDest::enter();
        if (screen_->panel() != nullptr) blink(screen_->copyDestBank_);
    }
    void onEnter() override { screen_->copyBank(); }
};

}  // namespace

UiScreenProgBank::UiScreenProgBank(const ui_screen_construction_args_t& args,
                                   UiScreenProgSavePatch& save)
    : UiScreenProgBase(args), savePatchScreen_(save), view_(screenObject_, *styleManager_, group_) {
    setState(ProgBankMode::Normal, std::make_unique<Normal>(this));
    setState(ProgBankMode::InitHeldDown, std::make_unique<InitHeldDown>(this));
    setState(ProgBankMode::InitingElsewhere, std::make_unique<InitingElsewhere>(this));
    setState(ProgBankMode::CopySelectingDest, std::make_unique<CopySelectingDest>(this));
    setState(ProgBankMode::CopyWaitingForConfirm, std::make_unique<CopyWaitingForConfirm>(this));
    defaultFocus_ = nullptr;
    makeSoftButton(0, 54);  // "EDIT NAME"
    makeSoftButton(1, 56);  // "ORGANIZE"
    // Screen 25 comes back whether or not the rename worked; a nonzero result, including the -1
    // for no patch manager, adds the popup. uiMain_ must not be null here, which renameBank()
    // checks before it hands the callback out.
    renameBankCallback_ = [this](std::string name) {
        const int result =
            uiMain_->patches_ != nullptr ? uiMain_->patches_->renameBank(selectedBank_, name) : -1;
        uiMain_->showScreen(25);
        if (result != 0) uiMain_->showPopup(FAILURE_TEXT);
    };
}

UiScreenProgBank::~UiScreenProgBank() = default;

int UiScreenProgBank::currentBank() const {
    return uiMain_ != nullptr && uiMain_->patches_ != nullptr ? uiMain_->patches_->currentBank_ : 0;
}

void UiScreenProgBank::darkenProgButtons(UiStateBankBase& state) {
    if (panelState_ == nullptr) return;
    for (GlobalPanelToggle& button : panelState_->stepButton) {
        state.setLedMode(button, STEADY);
        button.ledLevel_ = 0;
    }
}

void UiScreenProgBank::update() {
    view_.followFocus();
}

void UiScreenProgBank::onShow() {
    if (panelState_ != nullptr) panelState_->programmerPage.ledLevel_ = 0;
    // Drops a copy that was left half done.
    changeState(ProgBankMode::Normal);
}

void UiScreenProgBank::redraw() {
    // A selection outside 0 to 15 is shown as bank 0. Slots run on across the banks: row 4 of bank
    // 3 is slot 3 * 16 + 4 = 52.
    const int bank = selectedBank_ >= 0 && selectedBank_ < 16 ? selectedBank_ : 0;
    view_.setTitle(':', bank);
    storage::PatchManager* patches = uiMain_ != nullptr ? uiMain_->patches_ : nullptr;
    if (patches == nullptr) return;
    view_.setBankName(patches->disk_.bankNames_[bank].c_str());
    for (int i = 0; i < ROW_COUNT; ++i)
        view_.setRowText(i, patches->workingNames_[bank * 16 + i].c_str());
}

void UiScreenProgBank::onProgStepPress() {
    // The screen is brought up only if it is not already there, because onShow() returns to Normal
    // and a press made while choosing a copy destination must still find CopySelectingDest.
    if (uiMain_ != nullptr && uiMain_->currentScreen() != 25) uiMain_->showScreen(25);
    serveProgStep();
}

void UiScreenProgBank::serveProgStep() {
    if (uiMain_ == nullptr) return;
    const int index = uiMain_->requests_.progStepPressIndex_.get();
    if (index >= 0 && index < 16) currentState()->onProgStep(index);
}

void UiScreenProgBank::loadFocusedPatch() {
    if (uiMain_ == nullptr) return;
    uiMain_->recallPatch(selectedBank_, focusedPatch());
    changeState(ProgBankMode::Normal);
}

void UiScreenProgBank::copyBank() {
    storage::PatchManager* patches = uiMain_ != nullptr ? uiMain_->patches_ : nullptr;
    const int from = copySourceBank_;
    const int to = copyDestBank_;
    // A bank copied onto itself is left as it is.
    if (patches == nullptr || from == to || from < 0 || from > 15 || to < 0 || to > 15) {
        changeState(ProgBankMode::Normal);
        return;
    }
    // The slots follow the files only when the card took the copy.
    if (patches->disk_.copyBank(from, to) != 0) {
        changeState(ProgBankMode::Normal);
        uiMain_->showPopup(FAILURE_TEXT);
        return;
    }
    // Copying bank 2 to bank 5 takes slots 32 to 47 to slots 80 to 95.
    for (int i = 0; i < 16; ++i) patches->copySlotValues(from * 16 + i, to * 16 + i);
    // A copy over the current bank replaces the values behind the selected slot, so that slot is
    // recalled.
    if (to == patches->currentBank_) uiMain_->recallSlot(patches->selectedSlot(), true);
    changeState(ProgBankMode::Normal);
}

void UiScreenProgBank::showInitConfirmation() {
    changeState(ProgBankMode::Normal);
    // The bank is handed over before screen 41 comes up, so that the screen does not open with an
    // earlier choice.
    if (confirmInitBankScreen_ != nullptr) confirmInitBankScreen_->bankToInit_ = selectedBank_;
    if (uiMain_ != nullptr) uiMain_->showScreen(41);
}

void UiScreenProgBank::renameBank() {
    if (editNameScreen_ == nullptr || uiMain_ == nullptr || uiMain_->patches_ == nullptr) return;
    const int bank = selectedBank_ >= 0 && selectedBank_ < 16 ? selectedBank_ : 0;
    // The callback is passed by address, so it has to be a member that lasts beyond this call.
    editNameScreen_->prepare(25, &renameBankCallback_, UiScreenEditName::SAVE_NAME_TEXT);
    editNameScreen_->loadName(uiMain_->patches_->disk_.bankNames_[bank], 9, 0);
    uiMain_->showScreen(PylonUiMain::EDIT_NAME_SCREEN);
}

void UiScreenProgBank::onSavePress() {
    savePatchScreen_.open();
}

void UiScreenProgBank::onCompare(bool pressed) {
    if (uiMain_ != nullptr) comparePatch(*uiMain_, pressed);
}

void UiScreenProgBank::enterPage() {
    pageActive_ = true;
    if (uiMain_ != nullptr) endSequenceCompare(*uiMain_);
    changeState(ProgBankMode::Normal);
}

void UiScreenProgBank::leavePage() {
    pageActive_ = false;
    // No other state is entered here, so exit() is called directly; it turns off the copy button's
    // LED if a copy was under way.
    currentState()->exit();
    currentState()->restoreLedModes();
}

void UiScreenProgBank::updatePage() {
    if (!refreshRequest_) return;
    refreshRequest_ = false;
    redraw();
    onProgStepPress();
    selectedBank_ = currentBank();
    // Normal::enter() writes the step button LEDs, so it is left out while the page is not active
    // and another page may be using them.
    if (pageActive_) changeState(ProgBankMode::Normal);
}

}  // namespace ui
