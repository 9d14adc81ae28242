// A full-height framed box with a title row: an outer box, a lower box under the title and the
// title label; the owning screen sets the title's text.
#pragma once

#include <array>

#include <lvgl.h>

#include "ui/UiComponentV9Rect.h"

class Localizer;

namespace ui {

class UiStyleManager;

class UiComponentTitledRect {
  public:
    UiComponentTitledRect(Localizer* localizer, UiStyleManager* styleManager, lv_obj_t* parent);
    virtual ~UiComponentTitledRect() = default;
    UiComponentTitledRect(const UiComponentTitledRect&) = delete;
    UiComponentTitledRect& operator=(const UiComponentTitledRect&) = delete;

    lv_obj_t* titleLabel() const { return title_; }
    // A centred message label in the lower box (styles 3 and 25, 24 pixels from the top), for
    // the confirmation screens.
    lv_obj_t* makeMessageLabel();
    // Hides or shows every part: both frames, the markers and the title.
    void setHidden(bool hidden);

  private:
    Localizer* localizer_;
    UiStyleManager* styleManager_;
    lv_obj_t* parent_;
    UiComponentV9Rect<256, 54> outer_;
    UiComponentV9Rect<256, 39> lower_;
    // Keep the outer box's sides unbroken where the lower box's cut corners cover them.
    std::array<lv_obj_t*, 4> markers_{};
    lv_obj_t* title_ = nullptr;
};

}  // namespace ui
