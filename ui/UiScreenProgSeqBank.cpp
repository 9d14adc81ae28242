#include "ui/UiScreenProgSeqBank.h"

#include <cstdio>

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
// Thumb travel per row: 38 pixels over the 15 steps of the list.
constexpr float THUMB_STEP = 2.5333335f;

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
    : UiScreenProgBase(args),
      saveSeqScreen_(save),
      titleFrame_(screenObject_),
      listFrame_(screenObject_),
      nameFrame_(screenObject_),
      scroll_(screenObject_) {
    setState(ProgSeqBankMode::Normal, std::make_unique<Normal>(this));
    setState(ProgSeqBankMode::InitHeldDown, std::make_unique<InitHeldDown>(this));
    setState(ProgSeqBankMode::InitingElsewhere, std::make_unique<InitingElsewhere>(this));
    setState(ProgSeqBankMode::CopySelectingDest, std::make_unique<CopySelectingDest>(this));
    setState(ProgSeqBankMode::CopyWaitingForConfirm, std::make_unique<CopyWaitingForConfirm>(this));
    titleFrame_.setPos(0, 0);
    nameFrame_.setPos(0, 17);
    listFrame_.setPos(129, 0);
    scroll_.placeAtRightEdge();
    titleLabel_ = lv_label_create(screenObject_);
    styleManager_->addStyle(titleLabel_, 2);
    lv_obj_set_pos(titleLabel_, 7, 5);
    lv_label_set_text_static(titleLabel_, titleText_.data());
    bankNameLabel_ = lv_label_create(screenObject_);
    styleManager_->addStyle(bankNameLabel_, 0);
    lv_obj_set_pos(bankNameLabel_, 4, 27);
    lv_label_set_text_static(bankNameLabel_, "");
    list_ = lv_list_create(screenObject_);
    lv_obj_set_scrollbar_mode(list_, LV_SCROLLBAR_MODE_OFF);
    styleManager_->addStyle(list_, 8);
    lv_obj_set_size(list_, 117, 50);
    lv_obj_set_pos(list_, 131, 2);
    for (int i = 0; i < ROW_COUNT; ++i) {
        lv_obj_t* row = lv_list_add_btn(list_, nullptr, nullptr);
        lv_obj_set_width(row, lv_pct(100));
        lv_obj_set_height(row, LV_SIZE_CONTENT);
        styleManager_->addStyleForSelector(row, 8, UiStyleManager::SELECTOR_DEFAULT);
        styleManager_->addStyleForSelector(row, 9, UiStyleManager::SELECTOR_FOCUS_KEY);
        lv_obj_t* label = lv_label_create(row);
        lv_label_set_long_mode(label, LV_LABEL_LONG_SCROLL_CIRCULAR);
        lv_obj_set_width(label, lv_pct(100));
        lv_label_set_text_static(label, "");
        const auto at = static_cast<std::size_t>(i);
        records_[at] = RowRecord{this, i};
        lv_obj_add_event_cb(row, onSequenceRowFocused, LV_EVENT_FOCUSED, &records_[at]);
        if (group_ != nullptr) lv_group_add_obj(group_, row);
        rows_[at] = row;
        rowLabels_[at] = label;
    }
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

UiScreenProgSeqBank::~UiScreenProgSeqBank() {
    for (std::size_t i = 0; i < rows_.size(); ++i)
        lv_obj_remove_event_cb_with_user_data(rows_[i], onSequenceRowFocused, &records_[i]);
}

void UiScreenProgSeqBank::onSequenceRowFocused(lv_event_t* event) {
    auto* record = static_cast<RowRecord*>(lv_event_get_user_data(event));
    record->page->focusedSequence_ = record->row;
}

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
    const int y = static_cast<int>(static_cast<float>(focusedSequence_) * THUMB_STEP);
    if (y != scroll_.thumbY()) scroll_.setThumbY(y);
}

void UiScreenProgSeqBank::onShow() {
    selectedBank_ = nextBank();
}

void UiScreenProgSeqBank::redraw() {
    const int bank = valid(selectedBank_) ? selectedBank_ : 0;
    std::snprintf(titleText_.data(), titleText_.size(), "BANK-%02d", bank + 1);
    lv_label_set_text_static(titleLabel_, titleText_.data());
    if (uiMain_ == nullptr) return;
    lv_label_set_text(bankNameLabel_, sequenceBankName(*uiMain_, bank).c_str());
    for (int i = 0; i < ROW_COUNT; ++i)
        lv_label_set_text(rowLabels_[static_cast<std::size_t>(i)],
                          sequenceName(*uiMain_, bank, i).c_str());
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
    if (Sequencer* s = sequencer()) s->selectSequence(nextBank(), focusedSequence_, false);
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
