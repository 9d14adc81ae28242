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
    constexpr std::array<lv_point_t, 4> MARKERS = {{{0, 15}, {0, 16}, {255, 15}, {255, 16}}};
    for (std::size_t i = 0; i < MARKERS.size(); ++i) {
        lv_obj_t* marker = lv_obj_create(parent);
        styleManager_->addStyle(marker, 11);
        lv_obj_set_size(marker, 1, 1);
        lv_obj_set_pos(marker, MARKERS[i].x, MARKERS[i].y);
        markers_[i] = marker;
    }
}

}  // namespace ui
