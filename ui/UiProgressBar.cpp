/*
 * Builds a bar and its caption as two separate LVGL objects on the same parent, so showing and
 * hiding have to handle both; the current value lives in the bar, not in this class.
 */
#include "ui/UiProgressBar.h"

#include <algorithm>

#include "ui/UiStyleManager.h"
#include "ui/text/Localizer.h"

namespace ui {

UiProgressBar::UiProgressBar(UiStyleManager* styleManager, Localizer* localizer, lv_obj_t* parent,
                             int width)
    : localizer_(localizer), bar_(lv_bar_create(parent)), caption_(lv_label_create(parent)) {
    // Has to come before the styles are added, as it would remove those too.
    lv_obj_remove_style_all(bar_);
    lv_obj_set_size(bar_, width, 8);
    styleManager->addStyleForSelector(bar_, 20, LV_PART_MAIN);
    styleManager->addStyleForSelector(bar_, 21, LV_PART_INDICATOR);
    lv_bar_set_range(bar_, 0, 100);
    lv_bar_set_value(bar_, 0, LV_ANIM_OFF);
    styleManager->addStyle(caption_, 3);
    lv_obj_align(caption_, LV_ALIGN_LEFT_MID, 3, 26);
    relabel();
}

void UiProgressBar::setValue(int percent) {
    // 130 becomes 100 and -5 becomes 0, matching the bar's range.
    const int clamped = std::clamp(percent, 0, 100);
    if (clamped != lv_bar_get_value(bar_)) lv_bar_set_value(bar_, clamped, LV_ANIM_OFF);
}

int UiProgressBar::value() const {
    return lv_bar_get_value(bar_);
}

void UiProgressBar::setVisible(bool visible) {
    setShown(bar_, visible);
    setShown(caption_, visible);
}

void UiProgressBar::relabel() {
    // LVGL keeps this pointer instead of copying the text, so the text must stay alive as long as
    // the label shows it.
    lv_label_set_text_static(caption_,
                             localizer_ != nullptr ? localizer_->lookup(CAPTION_TEXT) : "");
}

void setShown(lv_obj_t* object, bool shown) {
    if (shown) {
        lv_obj_clear_flag(object, LV_OBJ_FLAG_HIDDEN);
    } else {
        lv_obj_add_flag(object, LV_OBJ_FLAG_HIDDEN);
    }
}

}  // namespace ui
