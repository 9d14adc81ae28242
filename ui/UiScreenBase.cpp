/*
 * Builds what the screens share and gives the default handling of their buttons. The constructor
 * makes a parentless LVGL screen with a hidden cover and pop-up on it, and makeSoftButton adds
 * buttons to that screen. The text id of each button is kept so that refreshSoftButtons can look
 * its label up again, while the pressed look lives in the button's LVGL state. Back and page
 * changes go to uiMain_ and do nothing when it is null.
 */
#include "ui/UiScreenBase.h"

#include <array>

#include "elements/PanelState.h"
#include "ui/PylonUiMain.h"
#include "ui/UiStyleManager.h"
#include "ui/text/Localizer.h"

namespace ui {
namespace {

// Also the table of the pages the mode's inputs go to: home is where they go.
constexpr std::array<int, 18> HOME_SCREENS = {25, 26, 27, 28, 29, 30, 31, 32, 63,
                                              64, 65, 66, 33, 34, 35, 36, 37, 38};

// The soft-button labels take this pointer with lv_label_set_text_static, which does not copy, so
// the localizer's strings must stay valid while a label shows them.
const char* lookupText(const Localizer* localizer, int id) {
    return localizer != nullptr ? localizer->lookup(static_cast<unsigned>(id)) : "";
}

}  // namespace

// The mode is the index into the table: mode 8 gives screen 63 and mode 12 gives 33. Negative
// modes and modes from 18 up fall back to 26.
int homeScreenForMode(int mode) {
    return mode >= 0 && mode < static_cast<int>(HOME_SCREENS.size()) ? HOME_SCREENS[mode] : 26;
}

// The style manager is used without a check, so unlike uiMain and localizer it must not be null.
UiScreenBase::UiScreenBase(const ui_screen_construction_args_t& args)
    : uiMain_(args.uiMain),
      styleManager_(args.styleManager),
      panelState_(args.panelState),
      engine_(args.engine),
      localizer_(args.localizer) {
    screenObject_ = lv_obj_create(nullptr);
    cover_ = lv_obj_create(screenObject_);
    popup_ = lv_obj_create(screenObject_);
    lv_obj_set_size(popup_, 135, 24);
    lv_obj_clear_flag(popup_, LV_OBJ_FLAG_SCROLLABLE);
    lv_obj_set_style_pad_all(popup_, 1, 0);
    lv_obj_set_style_border_width(popup_, 1, 0);
    lv_obj_set_style_border_color(popup_, lv_color_white(), 0);
    lv_obj_set_style_bg_color(popup_, lv_color_black(), 0);
    lv_obj_set_style_bg_opa(popup_, LV_OPA_COVER, 0);
    popupLabel_ = lv_label_create(popup_);
    lv_obj_set_pos(popupLabel_, 0, 0);
    group_ = lv_group_create();
    lv_obj_set_style_bg_color(screenObject_, lv_color_black(), 0);
    lv_obj_clear_flag(screenObject_, LV_OBJ_FLAG_SCROLLABLE);
    lv_obj_add_flag(cover_, LV_OBJ_FLAG_HIDDEN);
    lv_obj_set_size(cover_, lv_pct(100), lv_pct(100));
    lv_obj_set_pos(cover_, 0, 0);
    styleManager_->addStyle(cover_, 12);
    styleManager_->addStyle(popupLabel_, 4);
    lv_obj_move_foreground(popupLabel_);
    lv_obj_set_pos(popup_, 59, 23);
    lv_obj_add_flag(popup_, LV_OBJ_FLAG_HIDDEN);
}

UiScreenBase::~UiScreenBase() {
    // The group goes first, which detaches its members. Deleting the screen object then removes
    // the cover, pop-up and soft buttons as its children, so they need no calls of their own.
    if (group_ != nullptr) lv_group_del(group_);
    if (screenObject_ != nullptr) lv_obj_del(screenObject_);
}

void UiScreenBase::onBack() {
    if (uiMain_ != nullptr) uiMain_->showScreen(homeScreenForMode(uiMain_->currentMode()));
}

void UiScreenBase::makeSoftButton(int index, int textId) {
    if (index < 0 || index >= SOFT_BUTTON_COUNT) return;
    SoftButton& entry = softButtons_[index];
    // Deleting the old button deletes its label too, so both stored pointers are stale until the
    // entry is rewritten at the end.
    if (entry.button != nullptr) lv_obj_del(entry.button);
    lv_obj_t* button = lv_btn_create(screenObject_);
    lv_obj_remove_style_all(button);
    styleManager_->addStyleForSelector(button, 6, LV_STATE_DEFAULT);
    styleManager_->addStyleForSelector(button, 7, LV_STATE_PRESSED);
    lv_obj_set_size(button, SOFT_BUTTON_WIDTH, SOFT_BUTTON_HEIGHT);
    // With the default spacing of 3, button 2 starts at 2 * (60 + 3) = 126.
    const int x = index == 0 ? 0 : index * (SOFT_BUTTON_WIDTH + softButtonSpacing_);
    lv_obj_align(button, LV_ALIGN_BOTTOM_LEFT, x, 0);
    lv_obj_t* label = lv_label_create(button);
    lv_obj_set_pos(label, 0, 0);
    lv_label_set_text_static(label, lookupText(localizer_, textId));
    entry = SoftButton{button, label, textId};
}

void UiScreenBase::refreshSoftButtons() {
    for (const SoftButton& entry : softButtons_) {
        if (entry.label != nullptr) {
            lv_label_set_text_static(entry.label, lookupText(localizer_, entry.textId));
        }
    }
    // This call is virtual: a redraw() that called refreshSoftButtons() would recurse without end.
    redraw();
}

// The index must be 0 to 3, as it is used unchecked. The button stays pressed until
// setSoftButtonPressed(index, false).
void UiScreenBase::pressSoftButton(int index) {
    lv_obj_t* button = softButtons_[index].button;
    if (button != nullptr && !lv_obj_has_state(button, LV_STATE_PRESSED)) {
        lv_event_send(button, LV_EVENT_PRESSED, nullptr);
        lv_obj_add_state(button, LV_STATE_PRESSED);
    }
}

void UiScreenBase::setPopupText(const char* text) {
    // Unlike the static setter used for the soft buttons, this one copies, so the caller's buffer
    // may be temporary.
    lv_label_set_text(popupLabel_, text);
    lv_obj_move_foreground(popup_);
    lv_obj_clear_flag(popup_, LV_OBJ_FLAG_HIDDEN);
}

void UiScreenBase::hidePopup() {
    lv_obj_add_flag(popup_, LV_OBJ_FLAG_HIDDEN);
}

void UiScreenBase::showCover() {
    // Cover and pop-up both move to the foreground when shown, so the one shown last lies in
    // front.
    lv_obj_move_foreground(cover_);
    lv_obj_clear_flag(cover_, LV_OBJ_FLAG_HIDDEN);
}

void UiScreenBase::hideCover() {
    lv_obj_add_flag(cover_, LV_OBJ_FLAG_HIDDEN);
}

void UiScreenBase::setSoftButtonPressed(int index, bool pressed) {
    lv_obj_t* button = softButton(index);
    if (button == nullptr || lv_obj_has_state(button, LV_STATE_PRESSED) == pressed) return;
    if (pressed) {
        lv_event_send(button, LV_EVENT_PRESSED, nullptr);
        lv_obj_add_state(button, LV_STATE_PRESSED);
    } else {
        lv_event_send(button, LV_EVENT_RELEASED, nullptr);
        lv_obj_clear_state(button, LV_STATE_PRESSED);
    }
}

bool UiScreenBase::softButtonPressed(int index) const {
    lv_obj_t* button = softButton(index);
    return button != nullptr && lv_obj_has_state(button, LV_STATE_PRESSED);
}

void UiScreenBase::setSoftButtonText(int index, int textId) {
    if (index >= 0 && index < SOFT_BUTTON_COUNT) softButtons_[index].textId = textId;
}

lv_obj_t* UiScreenBase::softButton(int index) const {
    return index >= 0 && index < SOFT_BUTTON_COUNT ? softButtons_[index].button : nullptr;
}

int UiScreenBase::softButtonText(int index) const {
    return index >= 0 && index < SOFT_BUTTON_COUNT ? softButtons_[index].textId : 0;
}

void UiScreenProgBase::setSoftButton2Pressed(bool pressed) {
    setSoftButtonPressed(2, pressed);
}

void UiScreenProgBase::selectPage(int page) {
    // Page 3 enters screen 28 with section button 3 and mode 3, in line with the first entries of
    // HOME_SCREENS.
    enterMode(25 + page, page, page);
}

void UiScreenProgBase::enterMode(int screenId, int sectionButton, int mode) {
    if (uiMain_ != nullptr) uiMain_->enterMode(screenId, sectionButton, mode);
}

}  // namespace ui
