/*
 * Runs the pick-and-confirm dialogue shared by the organise screens and builds its labels and soft
 * buttons. A step press passes the screen's range check, then the current state stores the pick in
 * the screen's source or destination fields and changes state. Soft button 0 moves on from a
 * confirmation, and from the last one it runs the variant's performSwap. The picks live in the
 * screen and not in the state objects, so they survive stepping back. onShow must set the banks
 * before it enters the first state, because row texts can be built from them.
 */
#include "ui/UiScreenProgOrganizeBase.h"

#include <cstdio>

#include "elements/PanelState.h"
#include "ui/PylonUiMain.h"
#include "ui/UiStyleManager.h"
#include "ui/text/Localizer.h"

namespace ui {
namespace {

constexpr int ALL_ON = 2;
constexpr int BLINKING = 4;
constexpr int NEXT_TEXT = 71;
constexpr int CONFIRM_TEXT = 58;
constexpr int SWAP_TEXT = 919;
constexpr int WITH_TEXT = 920;

// These three helpers rely on the order of OrganizeState: a value is twice the stage plus one for
// the bank level. ConfirmSourceBank is 3, so stage 1 at bank level. The variants' formatRows do
// the same arithmetic, so reordering the enum breaks them too.
bool bankLevel(OrganizeState s) {
    return static_cast<int>(s) % 2 == 1;
}
int stage(OrganizeState s) {
    return static_cast<int>(s) / 2;
}  // 0 select, 1 confirm, ...
OrganizeState at(int stage, bool bank) {
    return static_cast<OrganizeState>(2 * stage + (bank ? 1 : 0));
}

}  // namespace

// Soft button 0, the second row, the level, the SOFT0 light, the program buttons: in this order.
void UiStateOrganizeBase::enter() {
    UiScreenProgOrganizeBase& s = *screen_;
    const int st = stage(index_);
    const bool confirming = st == 1 || st == 3;
    if (lv_obj_t* soft0 = s.softButton(0)) {
        if (confirming) {
            lv_obj_clear_flag(soft0, LV_OBJ_FLAG_HIDDEN);
            s.setSoftButtonText(0, st == 1 ? NEXT_TEXT : CONFIRM_TEXT);
        } else {
            lv_obj_add_flag(soft0, LV_OBJ_FLAG_HIDDEN);
        }
    }
    s.showDestRow(st >= 2);
    s.showLevel(bankLevel(index_));
    PanelState* panel = s.panel();
    // Without a panel only the lights are skipped; the button, row and level above are already
    // set.
    if (panel == nullptr) return;
    if (confirming) setLedMode(panel->soft0Button, BLINKING);
    // Only the four confirming states have a pick to show; in the others -1 matches no button.
    int lit = -1;
    if (index_ == OrganizeState::ConfirmSource) lit = s.sourceItem_;
    if (index_ == OrganizeState::ConfirmSourceBank) lit = s.sourceBank_;
    if (index_ == OrganizeState::ReadyToConfirm) lit = s.destItem_;
    if (index_ == OrganizeState::ReadyToConfirmBank) lit = s.destBank_;
    for (int i = 0; i < 16; ++i) {
        // While picking, all sixteen buttons blink. While confirming they share one mode and the
        // level tells them apart: with sourceItem_ at 4 in ConfirmSource, the fifth button gets
        // 127 and the rest 0.
        GlobalPanelToggle& button = panel->stepButton[static_cast<std::size_t>(i)];
        setLedMode(button, confirming ? ALL_ON : BLINKING);
        if (confirming) button.ledLevel_ = i == lit ? 127 : 0;
    }
}

// In SelectSource, index 4 sets sourceItem_ to 4 and moves to ConfirmSource. In SelectSourceBank,
// index 5 sets sourceBank_ to 5 and the state stays the same. A press during a confirmation
// replaces the pick and stays in that confirmation.
void UiStateOrganizeBase::onProgStepPress(int index) {
    UiScreenProgOrganizeBase& s = *screen_;
    const bool bank = bankLevel(index_);
    const int st = stage(index_);
    const bool source = st < 2;
    if (bank)
        (source ? s.sourceBank_ : s.destBank_) = index;
    else
        (source ? s.sourceItem_ : s.destItem_) = index;
    // A bank pick stays where it is; an item pick moves on to its confirmation.
    const int next = bank ? st : (source ? 1 : 3);
    s.changeState(at(next, bank));
}

void UiStateOrganizeBase::onSoftButton0() {
    UiScreenProgOrganizeBase& s = *screen_;
    switch (stage(index_)) {
        case 1:
            // The destination starts at item level even when the source was confirmed from bank
            // level.
            s.changeState(OrganizeState::SelectDestination);
            break;
        case 3:
            s.exchange();
            break;
        default:
            break;
    }
}

// A bank-level state falls back to the item level of its own stage. ReadyToConfirm skips
// SelectDestination and goes straight to ConfirmSource, so one press drops the whole destination
// step.
void UiStateOrganizeBase::onBack() {
    UiScreenProgOrganizeBase& s = *screen_;
    switch (index_) {
        case OrganizeState::SelectSource:
        case OrganizeState::ConfirmSource:
            s.returnToOriginPage();
            break;
        case OrganizeState::SelectSourceBank:
            s.changeState(OrganizeState::SelectSource);
            break;
        case OrganizeState::ConfirmSourceBank:
        case OrganizeState::SelectDestination:
        case OrganizeState::ReadyToConfirm:
            s.changeState(OrganizeState::ConfirmSource);
            break;
        case OrganizeState::SelectDestinationBank:
            s.changeState(OrganizeState::SelectDestination);
            break;
        case OrganizeState::ReadyToConfirmBank:
            s.changeState(OrganizeState::ReadyToConfirm);
            break;
    }
}

UiScreenProgOrganizeBase::UiScreenProgOrganizeBase(
    const ui_screen_construction_args_t& args, int titleTextId,
    std::array<std::unique_ptr<UiStateOrganizeBase>, 8> states)
    : UiScreenProgBase(args),
      titleTextId_(titleTextId),
      titleFrame_(
          std::make_unique<UiComponentTitledRect>(localizer_, styleManager_, screenObject_)) {
    // Each state gets its screen and index before the move, since states[i] is null afterwards.
    // The array position decides the index, overriding whatever the state was built with.
    for (std::size_t i = 0; i < states.size(); ++i) {
        if (states[i]) {
            states[i]->setScreen(this);
            states[i]->setIndex(static_cast<OrganizeState>(i));
        }
        setState(static_cast<OrganizeState>(i), std::move(states[i]));
    }
    swapCaption_ = lv_label_create(screenObject_);
    styleManager_->addStyle(swapCaption_, 4);
    lv_obj_set_pos(swapCaption_, 11, 25);
    lv_label_set_text_static(swapCaption_, text(SWAP_TEXT));
    withCaption_ = lv_label_create(screenObject_);
    styleManager_->addStyle(withCaption_, 4);
    lv_obj_set_pos(withCaption_, 11, 39);
    lv_label_set_text_static(withCaption_, text(WITH_TEXT));
    std::snprintf(sourceText_.data(), sourceText_.size(), ":B%02d:P%02d ", 1, 1);
    std::snprintf(destText_.data(), destText_.size(), ":B%02d:P%02d ", 1, 1);
    sourceLabel_ = lv_label_create(screenObject_);
    styleManager_->addStyle(sourceLabel_, 3);
    // The static setter keeps the pointer and makes no copy, so the text must stay in a member
    // array that lives as long as the label.
    lv_label_set_text_static(sourceLabel_, sourceText_.data());
    // The alignment is worked out once from the caption's present width, so the caption needs its
    // style and text before this call.
    lv_obj_align_to(sourceLabel_, swapCaption_, LV_ALIGN_OUT_RIGHT_TOP, 0, 0);
    destLabel_ = lv_label_create(screenObject_);
    styleManager_->addStyle(destLabel_, 3);
    lv_label_set_text_static(destLabel_, destText_.data());
    lv_obj_align_to(destLabel_, withCaption_, LV_ALIGN_OUT_RIGHT_TOP, 0, 0);
    makeSoftButton(0, CONFIRM_TEXT);
    makeSoftButton(1, 56);  // "ORGANIZE", pressed for the screen's whole life
    pressSoftButton(1);
    makeSoftButton(3, 50);  // "CANCEL"
}

UiScreenProgOrganizeBase::~UiScreenProgOrganizeBase() = default;

const char* UiScreenProgOrganizeBase::text(int id) const {
    return localizer_ != nullptr ? localizer_->lookup(static_cast<unsigned>(id)) : "";
}

void UiScreenProgOrganizeBase::onShow() {
    if (panelState_ != nullptr) panelState_->programmerPage.ledLevel_ = 0;
    initBanksOnShow();
    changeState(OrganizeState::SelectSource);
}

void UiScreenProgOrganizeBase::redraw() {
    lv_label_set_text_static(titleFrame_->titleLabel(), text(titleTextId_));
    lv_label_set_text_static(swapCaption_, text(SWAP_TEXT));
    lv_label_set_text_static(withCaption_, text(WITH_TEXT));
    // formatRows refills the buffers the labels already point to; setting the same pointers again
    // makes LVGL measure and draw the new text. In stages 0 and 1 destText_ may keep old text,
    // which is harmless because that row is hidden.
    formatRows(currentIndex());
    lv_label_set_text_static(sourceLabel_, sourceText_.data());
    lv_label_set_text_static(destLabel_, destText_.data());
}

void UiScreenProgOrganizeBase::showDestRow(bool shown) {
    for (lv_obj_t* label : {withCaption_, destLabel_}) {
        if (shown)
            lv_obj_clear_flag(label, LV_OBJ_FLAG_HIDDEN);
        else
            lv_obj_add_flag(label, LV_OBJ_FLAG_HIDDEN);
    }
}

bool UiScreenProgOrganizeBase::destRowShown() const {
    // showDestRow switches the caption and the label together, so the label answers for both.
    return !lv_obj_has_flag(destLabel_, LV_OBJ_FLAG_HIDDEN);
}

void UiScreenProgOrganizeBase::onProgStepPress() {
    if (uiMain_ == nullptr) return;
    const int index = uiMain_->requests_.progStepPressIndex_.get();
    // The index becomes a bank or item number that variants multiply and use to index name tables,
    // so values outside 0 to 15 must stop here.
    if (index < 0 || index > 15) return;
    if (!hasBankLevel() && bankLevel(currentIndex())) return;
    currentState()->onProgStepPress(index);
}

void UiScreenProgOrganizeBase::leavePage() {
    currentState()->exit();
    currentState()->restoreLedModes();
}

void UiScreenProgOrganizeBase::returnToOriginPage() {
    const Origin o = origin();
    enterMode(o.screen, o.section, o.mode);
}

// The more button: the origin becomes the mode page again; the pump shows the more page.
void UiScreenProgOrganizeBase::returnToOriginMode() {
    if (uiMain_ == nullptr) return;
    const Origin o = origin();
    uiMain_->setPageLeds(o.section);
    leavePage();
    uiMain_->setCurrentMode(o.mode);
    if (UiScreenProgBase* page = uiMain_->modeScreen(o.mode)) page->enterPage();
}

// The stage is kept and only the level changes: SelectDestination, 4, becomes
// SelectDestinationBank, 5. Nothing happens when the screen has no bank level or is already there.
// toItemLevel is the way back.
void UiScreenProgOrganizeBase::toBankLevel() {
    const OrganizeState s = currentIndex();
    if (hasBankLevel() && !bankLevel(s)) changeState(at(stage(s), true));
}

void UiScreenProgOrganizeBase::toItemLevel() {
    const OrganizeState s = currentIndex();
    if (bankLevel(s)) changeState(at(stage(s), false));
}

void UiScreenProgOrganizeBase::exchange() {
    if (panelState_ != nullptr) {
        panelState_->soft0Button.ledLevel_ = 127;
        panelState_->soft0Button.ledMode_ = 2;
    }
    // The variant's swap also leaves this page, whether or not the exchange succeeded, so the
    // light has to be set before it.
    performSwap();
}

std::array<std::unique_ptr<UiStateOrganizeBase>, 8> organizeStates() {
    std::array<std::unique_ptr<UiStateOrganizeBase>, 8> states;
    for (std::size_t i = 0; i < states.size(); ++i)
        states[i] = std::make_unique<UiStateOrganizeBase>(nullptr, static_cast<OrganizeState>(i));
    return states;
}

}  // namespace ui
