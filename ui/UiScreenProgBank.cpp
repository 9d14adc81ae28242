#include "ui/UiScreenProgBank.h"

#include <cstdio>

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
// Thumb travel per row: 38 pixels over the 15 steps of the list.
constexpr float THUMB_STEP = 2.5333335f;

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
        screen_->copySourceBank_ = screen_->selectedBank_;
        screen_->changeState(ProgBankMode::CopySelectingDest);
    }
};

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
    void blink(int bank) {
        if (bank >= 0 && bank < 16) screen_->panel()->stepButton[bank].ledMode_ = BLINKING;
    }
};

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
    : UiScreenProgBase(args),
      savePatchScreen_(save),
      titleFrame_(screenObject_),
      listFrame_(screenObject_),
      nameFrame_(screenObject_),
      scroll_(screenObject_) {
    setState(ProgBankMode::Normal, std::make_unique<Normal>(this));
    setState(ProgBankMode::InitHeldDown, std::make_unique<InitHeldDown>(this));
    setState(ProgBankMode::InitingElsewhere, std::make_unique<InitingElsewhere>(this));
    setState(ProgBankMode::CopySelectingDest, std::make_unique<CopySelectingDest>(this));
    setState(ProgBankMode::CopyWaitingForConfirm, std::make_unique<CopyWaitingForConfirm>(this));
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
        records_[i] = RowRecord{this, i};
        lv_obj_add_event_cb(row, onPatchRowFocused, LV_EVENT_FOCUSED, &records_[i]);
        lv_group_add_obj(group_, row);
        rows_[i] = row;
        rowLabels_[i] = label;
    }
    defaultFocus_ = nullptr;
    makeSoftButton(0, 54);  // "EDIT NAME"
    makeSoftButton(1, 56);  // "ORGANIZE"
    renameBankCallback_ = [this](std::string name) {
        const int result =
            uiMain_->patches_ != nullptr ? uiMain_->patches_->renameBank(selectedBank_, name) : -1;
        uiMain_->showScreen(25);
        if (result != 0) uiMain_->showPopup(FAILURE_TEXT);
    };
}

UiScreenProgBank::~UiScreenProgBank() {
    for (int i = 0; i < ROW_COUNT; ++i) {
        lv_obj_remove_event_cb_with_user_data(rows_[i], onPatchRowFocused, &records_[i]);
    }
}

void UiScreenProgBank::onPatchRowFocused(lv_event_t* event) {
    auto* record = static_cast<RowRecord*>(lv_event_get_user_data(event));
    record->page->focusedPatch_ = record->row;
}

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
    const int y = static_cast<int>(static_cast<float>(focusedPatch_) * THUMB_STEP);
    if (y != scroll_.thumbY()) scroll_.setThumbY(y);
}

void UiScreenProgBank::onShow() {
    if (panelState_ != nullptr) panelState_->programmerPage.ledLevel_ = 0;
    changeState(ProgBankMode::Normal);
}

void UiScreenProgBank::redraw() {
    const int bank = selectedBank_ >= 0 && selectedBank_ < 16 ? selectedBank_ : 0;
    std::snprintf(titleText_.data(), titleText_.size(), "BANK:%02d", bank + 1);
    lv_label_set_text_static(titleLabel_, titleText_.data());
    storage::PatchManager* patches = uiMain_ != nullptr ? uiMain_->patches_ : nullptr;
    if (patches == nullptr) return;
    lv_label_set_text(bankNameLabel_, patches->disk_.bankNames_[bank].c_str());
    for (int i = 0; i < ROW_COUNT; ++i) {
        lv_label_set_text(rowLabels_[i], patches->workingNames_[bank * 16 + i].c_str());
    }
}

void UiScreenProgBank::onProgStepPress() {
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
    uiMain_->recallPatch(selectedBank_, focusedPatch_);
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
    for (int i = 0; i < 16; ++i) patches->copySlotValues(from * 16 + i, to * 16 + i);
    if (to == patches->currentBank_) uiMain_->recallSlot(patches->selectedSlot(), true);
    changeState(ProgBankMode::Normal);
}

void UiScreenProgBank::showInitConfirmation() {
    changeState(ProgBankMode::Normal);
    if (confirmInitBankScreen_ != nullptr) confirmInitBankScreen_->bankToInit_ = selectedBank_;
    if (uiMain_ != nullptr) uiMain_->showScreen(41);
}

void UiScreenProgBank::renameBank() {
    if (editNameScreen_ == nullptr || uiMain_ == nullptr || uiMain_->patches_ == nullptr) return;
    const int bank = selectedBank_ >= 0 && selectedBank_ < 16 ? selectedBank_ : 0;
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
    changeState(ProgBankMode::Normal);
}

void UiScreenProgBank::leavePage() {
    pageActive_ = false;
    currentState()->exit();
    currentState()->restoreLedModes();
}

void UiScreenProgBank::updatePage() {
    if (!refreshRequest_) return;
    refreshRequest_ = false;
    redraw();
    onProgStepPress();
    selectedBank_ = currentBank();
    if (pageActive_) changeState(ProgBankMode::Normal);
}

}  // namespace ui
