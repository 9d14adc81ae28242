/*
 * Builds the bank page's widgets once and afterwards only changes their texts and the thumb
 * position. Focus flows one way: LVGL raises an event on a row, the callback stores that row's
 * number in the view, and followFocus later turns the number into a thumb position. The thumb
 * therefore moves only when followFocus is called.
 */
#include "ui/UiBankListView.h"

#include <cstdio>

#include "ui/UiStyleManager.h"

namespace ui {
namespace {

// Thumb travel per row: 38 pixels over the 15 steps of the list.
constexpr float THUMB_STEP = 2.5333335f;

}  // namespace

UiBankListView::UiBankListView(lv_obj_t* screen, UiStyleManager& styles, lv_group_t* group)
    : titleFrame_(screen), listFrame_(screen), nameFrame_(screen), scroll_(screen) {
    titleFrame_.setPos(0, 0);
    nameFrame_.setPos(0, 17);
    listFrame_.setPos(129, 0);
    scroll_.placeAtRightEdge();
    titleLabel_ = lv_label_create(screen);
    styles.addStyle(titleLabel_, 2);
    lv_obj_set_pos(titleLabel_, 7, 5);
    // LVGL keeps the pointer to static text instead of copying, so the title must live in a member
    // buffer.
    lv_label_set_text_static(titleLabel_, titleText_.data());
    bankNameLabel_ = lv_label_create(screen);
    styles.addStyle(bankNameLabel_, 0);
    lv_obj_set_pos(bankNameLabel_, 4, 27);
    lv_label_set_text_static(bankNameLabel_, "");
    list_ = lv_list_create(screen);
    lv_obj_set_scrollbar_mode(list_, LV_SCROLLBAR_MODE_OFF);
    styles.addStyle(list_, 8);
    lv_obj_set_size(list_, 117, 50);
    lv_obj_set_pos(list_, 131, 2);
    for (std::size_t i = 0; i < rows_.size(); ++i) {
        lv_obj_t* row = lv_list_add_btn(list_, nullptr, nullptr);
        lv_obj_set_width(row, lv_pct(100));
        lv_obj_set_height(row, LV_SIZE_CONTENT);
        styles.addStyleForSelector(row, 8, UiStyleManager::SELECTOR_DEFAULT);
        styles.addStyleForSelector(row, 9, UiStyleManager::SELECTOR_FOCUS_KEY);
        lv_obj_t* label = lv_label_create(row);
        lv_label_set_long_mode(label, LV_LABEL_LONG_SCROLL_CIRCULAR);
        lv_obj_set_width(label, lv_pct(100));
        lv_label_set_text_static(label, "");
        // The event keeps this record's address. It stays valid because the array is a member and
        // the view cannot be copied.
        records_[i] = RowRecord{this, static_cast<int>(i)};
        // Registered before the row joins the group, since LVGL focuses the first object added to
        // an empty group and that event should be seen.
        lv_obj_add_event_cb(row, onRowFocused, LV_EVENT_FOCUSED, &records_[i]);
        if (group != nullptr) lv_group_add_obj(group, row);
        rows_[i] = row;
        rowLabels_[i] = label;
    }
}

// The screen deletes the objects after this: a focus change raised meanwhile must not reach us.
UiBankListView::~UiBankListView() {
    for (std::size_t i = 0; i < rows_.size(); ++i)
        lv_obj_remove_event_cb_with_user_data(rows_[i], onRowFocused, &records_[i]);
}

void UiBankListView::onRowFocused(lv_event_t* event) {
    auto* record = static_cast<RowRecord*>(lv_event_get_user_data(event));
    record->view->focusedRow_ = record->row;
}

void UiBankListView::setTitle(char separator, int bank) {
    // bank counts from zero: separator ':' and bank 6 give "BANK:07".
    std::snprintf(titleText_.data(), titleText_.size(), "BANK%c%02d", separator, bank + 1);
    // Setting the same pointer again makes the label measure and redraw the changed buffer.
    lv_label_set_text_static(titleLabel_, titleText_.data());
}

void UiBankListView::setBankName(const char* name) {
    // This variant copies the text, so the caller's buffer may go afterwards.
    lv_label_set_text(bankNameLabel_, name);
}

void UiBankListView::setRowText(int row, const char* text) {
    // row must be 0 to 15; the index is not checked.
    lv_label_set_text(rowLabels_[static_cast<std::size_t>(row)], text);
}

const char* UiBankListView::rowText(int row) const {
    return lv_label_get_text(rowLabels_[static_cast<std::size_t>(row)]);
}

void UiBankListView::followFocus() {
    // The fraction is cut off: row 1 gives 2, row 4 gives 10, and the last row, 15, gives 38.
    const int y = static_cast<int>(static_cast<float>(focusedRow_) * THUMB_STEP);
    if (y != scroll_.thumbY()) scroll_.setThumbY(y);
}

}  // namespace ui
