// The progress bar of the system screens that follow a long job: a plain bar drawn in styles 20
// and 21 without animation, and its "PROGRESS" caption at the left edge.
#pragma once

#include <lvgl.h>

class Localizer;

namespace ui {

class UiStyleManager;

class UiProgressBar {
  public:
    static constexpr int CAPTION_TEXT = 1043;  // "PROGRESS"

    // A width x 8 bar and the caption on parent; the owner places the bar.
    UiProgressBar(UiStyleManager* styleManager, Localizer* localizer, lv_obj_t* parent, int width);
    UiProgressBar(const UiProgressBar&) = delete;
    UiProgressBar& operator=(const UiProgressBar&) = delete;

    // Clamped to 0..100; the bar is only touched when the value changes.
    void setValue(int percent);
    int value() const;
    void setVisible(bool visible);
    // The caption's text again (after a language change).
    void relabel();

    lv_obj_t* bar() const { return bar_; }
    lv_obj_t* caption() const { return caption_; }

  private:
    Localizer* localizer_;
    lv_obj_t* bar_;
    lv_obj_t* caption_;
};

// Shows or hides a graphics object.
void setShown(lv_obj_t* object, bool shown);

}  // namespace ui
