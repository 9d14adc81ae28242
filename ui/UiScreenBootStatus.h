// The start-up picture with a spinner and five progress bars, shown by the boot-status thread
// while the bring-up and the library loaders run.
#pragma once

#include <array>

#include "ui/UiComponentSpinner.h"
#include "ui/UiScreenBase.h"

namespace ui {

struct UiBootProgress;

class UiScreenBootStatus : public UiScreenBase {
  public:
    static constexpr int BAR_COUNT = 5;
    static constexpr int SPINNER_PERIOD = 7;  // updates per spinner step

    UiScreenBootStatus(const ui_screen_construction_args_t& args, const UiBootProgress& progress);

    void update() override;
    void onHide() override;

    lv_obj_t* bar(int index) const { return bars_[index]; }
    const char* spinnerText() const;
    bool doneShown() const;

    // A loader counter (0..256) as a bar value.
    static int counterPercent(int count);

  private:
    const UiBootProgress& progress_;
    std::array<lv_obj_t*, BAR_COUNT> bars_{};
    lv_obj_t* image_ = nullptr;
    UiComponentSpinner spinner_;
    lv_obj_t* doneLabel_ = nullptr;
};

}  // namespace ui
