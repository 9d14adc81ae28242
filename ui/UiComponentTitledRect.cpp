/*
 * Composes a titled box from two framed canvases, a label and four single-pixel markers, all
 * placed directly on the parent. Creation order matters, since later objects lie on top: the lower
 * box covers part of the outer one, and the markers cover the lower box.
 */
#include "ui/UiComponentTitledRect.h"

#include "ui/UiStyleManager.h"

namespace ui {

UiComponentTitledRect::UiComponentTitledRect(Localizer* localizer, UiStyleManager* styleManager,
                                             lv_obj_t* parent)
    : localizer_(localizer),
      styleManager_(styleManager),
      parent_(parent),
      outer_(parent),
      lower_(parent) {
    outer_.setPos(0, 0);
    lower_.setPos(0, 15);
    title_ = lv_label_create(parent);
    styleManager_->addStyle(title_, 4);
    lv_obj_align(title_, LV_ALIGN_TOP_MID, 0, 3);
    // The lower box starts at y = 15 and its sides only begin two pixels down, so its black
    // corners would break the outer sides at y 15 and 16.
    constexpr std::array<lv_point_t, 4> MARKERS = {{{0, 15}, {0, 16}, {255, 15}, {255, 16}}};
    for (std::size_t i = 0; i < MARKERS.size(); ++i) {
        lv_obj_t* marker = lv_obj_create(parent);
        styleManager_->addStyle(marker, 11);
        lv_obj_set_size(marker, 1, 1);
        lv_obj_set_pos(marker, MARKERS[i].x, MARKERS[i].y);
        markers_[i] = marker;
    }
}

void UiComponentTitledRect::setHidden(bool hidden) {
    std::array<lv_obj_t*, 7> parts = {outer_.canvas(), lower_.canvas(), title_,     markers_[0],
                                      markers_[1],     markers_[2],     markers_[3]};
    for (lv_obj_t* part : parts) {
        if (hidden)
            lv_obj_add_flag(part, LV_OBJ_FLAG_HIDDEN);
        else
            lv_obj_clear_flag(part, LV_OBJ_FLAG_HIDDEN);
    }
}

// The label is not kept here, so setHidden leaves it alone and the caller must hide it.
lv_obj_t* UiComponentTitledRect::makeMessageLabel() {
    lv_obj_t* label = lv_label_create(parent_);
    styleManager_->addStyle(label, 3);
    styleManager_->addStyle(label, 25);
    lv_obj_set_style_text_align(label, LV_TEXT_ALIGN_CENTER, 0);
    lv_obj_align(label, LV_ALIGN_TOP_MID, 0, 24);
    return label;
}

}  // namespace ui
