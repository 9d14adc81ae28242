#include "ui/UiScreenProgSeqBank.h"

#include "elements/PanelState.h"
#include "sequencer/Sequencer.h"
#include "ui/PylonUiMain.h"
#include "ui/UiScreenConfirmInitSeqBank.h"
#include "ui/UiScreenEditName.h"
#include "ui/UiScreenProgSaveSeq.h"
#include "ui/UiSeqNames.h"
#include "ui/UiStyleManager.h"

namespace ui {
namespace {

constexpr int STEADY = 2;
constexpr int ALL_ON = 1;
constexpr int BLINKING = 4;
constexpr int CONFIRM_INIT_SEQ_BANK = 46;

bool valid(int index) {
    return index >= 0 && index < 16;
}

class Normal : public UiStateSeqBankBase {
  public:
    using UiStateSeqBankBase::UiStateSeqBankBase;
    void enter() override {
        screen_->darkenProgButtons(*this);
        PanelState* panel = screen_->panel();
        const int selected = screen_->selectedBank_;
        if (panel == nullptr || !valid(selected)) return;
        GlobalPanelToggle& button = panel->stepButton[static_cast<std::size_t>(selected)];
        if (selected == screen_->shownBank())
            button.ledLevel_ = 127;
        else
            button.ledMode_ = BLINKING;
    }
    void onProgStep(int index) override { screen_->selectBank(index); }
    void onInitRelease() override { screen_->showInitConfirmation(); }
    void onEnter() override { screen_->loadFocusedSequence(); }
    void onCopy() override {
        screen_->copySourceBank_ = screen_->selectedBank_;
        screen_->changeState(ProgSeqBankMode::CopySelectingDest);
    }
};

class InitHeldDown : public UiStateSeqBankBase {
  public:
    using UiStateSeqBankBase::UiStateSeqBankBase;
    void onInitRelease() override { screen_->showInitConfirmation(); }
};

// Init was used with another button: everything waits for the next init press, more button or
// page entry.
class InitingElsewhere : public UiStateSeqBankBase {
  public:
    using UiStateSeqBankBase::UiStateSeqBankBase;
};

class CopySelectingDest : public UiStateSeqBankBase {
  public:
    using UiStateSeqBankBase::UiStateSeqBankBase;
    void enter() override {
        PanelState* panel = screen_->panel();
        if (panel == nullptr) return;
        setLedMode(panel->copyButton, STEADY);
        panel->copyButton.ledLevel_ = 127;
        for (GlobalPanelToggle& button : panel->stepButton) setLedMode(button, ALL_ON);
        blink(screen_->copySourceBank_);
    }
    void exit() override {
        if (screen_->panel() != nullptr) screen_->panel()->copyButton.ledLevel_ = 0;
    }
    void onProgStep(int index) override {
        screen_->copyDestBank_ = index;
        screen_->changeState(ProgSeqBankMode::CopyWaitingForConfirm);
    }
    void onInitRelease() override { screen_->showInitConfirmation(); }

  protected:
    void blink(int bank) {
        if (valid(bank))
            screen_->panel()->stepButton[static_cast<std::size_t>(bank)].ledMode_ = BLINKING;
    }
};

class CopyWaitingForConfirm : public CopySelectingDest {
  public:
    using CopySelectingDest::CopySelectingDest;
    void enter() override {
        CopySelectingDest::enter();
        if (screen_->panel() != nullptr) blink(screen_->copyDestBank_);
    }
    void onEnter() override { screen_->runBankCopy(); }
};

}  // namespace

UiScreenProgSeqBank::UiScreenProgSeqBank(const ui_screen_construction_args_t& args,
                                         UiScreenProgSaveSeq& save)
    : UiScreenProgBase(args), saveSeqScreen_(save), view_(screenObject_, *styleManager_, group_) {
    setState(ProgSeqBankMode::Normal, std::make_unique<Normal>(this));
    setState(ProgSeqBankMode::InitHeldDown, std::make_unique<InitHeldDown>(this));
    setState(ProgSeqBankMode::InitingElsewhere, std::make_unique<InitingElsewhere>(this));
    setState(ProgSeqBankMode::CopySelectingDest, std::make_unique<CopySelectingDest>(this));
    setState(ProgSeqBankMode::CopyWaitingForConfirm, std::make_unique<CopyWaitingForConfirm>(this));
    defaultFocus_ = nullptr;
    makeSoftButton(0, 54);   // "EDIT NAME"
    makeSoftButton(1, 56);   // "ORGANIZE"
    makeSoftButton(2, 479);  // "SEQ BANK", shown pressed while the page is open
    pressSoftButton(2);
    renameBankCallback_ = [this](std::string name) {
        if (Sequencer* s = sequencer(); s != nullptr && valid(selectedBank_))
            s->renameBank(selectedBank_, name);
        if (uiMain_ != nullptr) uiMain_->showScreen(SCREEN_ID);
    };
}

UiScreenProgSeqBank::~UiScreenProgSeqBank() = default;

Sequencer* UiScreenProgSeqBank::sequencer() const {
    return uiMain_ != nullptr ? uiMain_->sequencer_ : nullptr;
}

int UiScreenProgSeqBank::shownBank() const {
    const Sequencer* s = sequencer();
    return s != nullptr ? s->currentBank() : 0;
}

int UiScreenProgSeqBank::nextBank() const {
    if (uiMain_ != nullptr && valid(uiMain_->seqNextBank_)) return uiMain_->seqNextBank_;
    return shownBank();
}

void UiScreenProgSeqBank::darkenProgButtons(UiStateSeqBankBase& state) {
    if (panelState_ == nullptr) return;
    for (GlobalPanelToggle& button : panelState_->stepButton) {
        state.setLedMode(button, STEADY);
        button.ledLevel_ = 0;
    }
}

void UiScreenProgSeqBank::update() {
    view_.followFocus();
}

// Coming back from a screen opened over the page (the name editor, the init confirmation)
// ends whatever state it was left in, init used elsewhere among them; when the page is only
// being entered, its enter page does that after the previous page has left.
void UiScreenProgSeqBank::onShow() {
    selectedBank_ = nextBank();
    if (uiMain_ != nullptr && uiMain_->homePage() == this) changeState(ProgSeqBankMode::Normal);
}

void UiScreenProgSeqBank::redraw() {
    const int bank = valid(selectedBank_) ? selectedBank_ : 0;
    view_.setTitle('-', bank);
    if (uiMain_ == nullptr) return;
    view_.setBankName(sequenceBankName(*uiMain_, bank).c_str());
    for (int i = 0; i < ROW_COUNT; ++i)
        view_.setRowText(i, sequenceName(*uiMain_, bank, i).c_str());
}

void UiScreenProgSeqBank::onProgStepPress() {
    if (uiMain_ == nullptr) return;
    if (uiMain_->currentScreen() != SCREEN_ID) uiMain_->showScreen(SCREEN_ID);
    const int index = uiMain_->requests_.progStepPressIndex_.get();
    if (valid(index)) currentState()->onProgStep(index);
}

// The sequence page's buttons now choose from this bank; nothing is loaded.
void UiScreenProgSeqBank::selectBank(int bank) {
    selectedBank_ = bank;
    if (uiMain_ != nullptr) uiMain_->seqNextBank_ = bank;
    changeState(ProgSeqBankMode::Normal);
}

// The sequencer loads at once, or at the end of the playing sequence when it runs and changes
// are not immediate; its load callback hands the name over.
void UiScreenProgSeqBank::loadFocusedSequence() {
    if (Sequencer* s = sequencer()) s->selectSequence(nextBank(), focusedSequence(), false);
}

// The card's bank folder first (the library's own copy: a bank onto itself is left alone),
// then the live sequences through the sequencer, which carries the current sequence's saved
// state, never its unsaved edits.
void UiScreenProgSeqBank::runBankCopy() {
    Sequencer* s = sequencer();
    const int from = copySourceBank_;
    const int to = copyDestBank_;
    if (s != nullptr && valid(from) && valid(to) && from != to) {
        s->seqManager().library_.copyBank(from, to);
        if (uiMain_ != nullptr) takeCurrentSequenceName(*uiMain_);
        s->postCommand(SeqCommand::CopyBank, {from, 0, to, 0});
    }
    changeState(ProgSeqBankMode::Normal);
}

void UiScreenProgSeqBank::showInitConfirmation() {
    changeState(ProgSeqBankMode::Normal);
    if (confirmInitSeqBankScreen_ != nullptr)
        confirmInitSeqBankScreen_->bankToInit_ = selectedBank_;
    if (uiMain_ != nullptr) uiMain_->showScreen(CONFIRM_INIT_SEQ_BANK);
}

void UiScreenProgSeqBank::renameBank() {
    if (editNameScreen_ == nullptr || uiMain_ == nullptr) return;
    const int bank = valid(selectedBank_) ? selectedBank_ : 0;
    editNameScreen_->prepare(SCREEN_ID, &renameBankCallback_, UiScreenEditName::SAVE_NAME_TEXT);
    editNameScreen_->loadName(sequenceBankName(*uiMain_, bank), storage::BANK_NAME_LENGTH, 1);
    if (uiMain_->currentScreen() != PylonUiMain::EDIT_NAME_SCREEN)
        uiMain_->showScreen(PylonUiMain::EDIT_NAME_SCREEN);
}

void UiScreenProgSeqBank::onSavePress() {
    saveSeqScreen_.open();
}

void UiScreenProgSeqBank::enterPage() {
    if (panelState_ != nullptr) panelState_->programmerPage.ledLevel_ = 0;
    changeState(ProgSeqBankMode::Normal);
}

void UiScreenProgSeqBank::leavePage() {
    currentState()->exit();
    currentState()->restoreLedModes();
}

}  // namespace ui
