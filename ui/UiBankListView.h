// The bank pages' layout: the bank number in a title frame, the bank's name below it, and the
// bank's sixteen entries in a focusable list on the right with a scroll thumb on its edge.
#pragma once

#include <array>

#include <lvgl.h>

#include "ui/UiComponentV9Rect.h"

namespace ui {

class UiStyleManager;

class UiBankListView {
  public:
    static constexpr int ROW_COUNT = 16;

    UiBankListView(lv_obj_t* screen, UiStyleManager& styles, lv_group_t* group);
    ~UiBankListView();
    UiBankListView(const UiBankListView&) = delete;
    UiBankListView& operator=(const UiBankListView&) = delete;

    // "BANK" and the separator before the two-digit bank number, e.g. "BANK:07".
    void setTitle(char separator, int bank);
    void setBankName(const char* name);
    void setRowText(int row, const char* text);
    // Moves the scroll thumb to the focused row.
    void followFocus();

    // The row the list last focused (pump thread).
    int focusedRow() const { return focusedRow_; }
    lv_obj_t* rowObject(int row) const { return rows_[static_cast<std::size_t>(row)]; }
    const char* rowText(int row) const;
    const char* titleText() const { return titleText_.data(); }
    int scrollThumbY() const { return scroll_.thumbY(); }

  private:
    struct RowRecord {
        UiBankListView* view;
        int row;
    };
    static void onRowFocused(lv_event_t* event);

    UiComponentV9Rect<128, 16> titleFrame_;
    UiComponentV9Rect<121, 54> listFrame_;
    UiComponentV9Rect<128, 37> nameFrame_;
    UiComponentV9Scroll<4, 54> scroll_;
    lv_obj_t* titleLabel_ = nullptr;
    lv_obj_t* bankNameLabel_ = nullptr;
    lv_obj_t* list_ = nullptr;
    std::array<lv_obj_t*, ROW_COUNT> rows_{};
    std::array<lv_obj_t*, ROW_COUNT> rowLabels_{};
    std::array<RowRecord, ROW_COUNT> records_{};
    std::array<char, 32> titleText_{};
    int focusedRow_ = 0;
};

}  // namespace ui
