// A busy spinner: a label whose character turns "-", "\", "|", "/" one step every `period`
// counted updates.
#pragma once

#include <lvgl.h>

namespace ui {

class UiStyleManager;

class UiComponentSpinner {
  public:
    static constexpr int STEP_COUNT = 4;

    // A label on parent with the given style showing "-".
    UiComponentSpinner(UiStyleManager* styleManager, lv_obj_t* parent, int styleNumber, int period);
    virtual ~UiComponentSpinner() = default;
    UiComponentSpinner(const UiComponentSpinner&) = delete;
    UiComponentSpinner& operator=(const UiComponentSpinner&) = delete;

    // Counts one update; every period-th one shows the next character.
    void update();
    lv_obj_t* label() const { return label_; }
    const char* text() const;
    int step() const { return step_; }

  private:
    lv_obj_t* label_;
    int period_;
    int calls_ = 0;
    int step_ = 0;
};

}  // namespace ui
