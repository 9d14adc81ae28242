// The clock test: run each time the screen is shown, it sends the test clock out of the clock
// output and checks what the clock input measures through a loopback cable, telling a missing
// cable apart from a wrong frequency.
#pragma once

#include <atomic>

#include "ui/UiComponentTitledRect.h"
#include "ui/UiScreenBase.h"

namespace ui {

class UiScreenClockTest : public UiScreenBase {
  public:
    static constexpr int SCREEN_ID = 72;
    enum Result : int { RUNNING = 0, PASS = 1, WRONG_FREQUENCY = 2, NOT_PLUGGED_IN = 3 };

    explicit UiScreenClockTest(const ui_screen_construction_args_t& args);

    // Runs the test; the pump waits a second for the clock to come round.
    void onShow() override;
    void redraw() override;

    // The result of the last run, and the runs finished (read by tests on other threads).
    Result result() const { return static_cast<Result>(result_.load()); }
    int runs() const { return runs_.load(); }
    const char* titleText() const { return lv_label_get_text(frame_.titleLabel()); }
    const char* resultText() const { return lv_label_get_text(resultLabel_); }
    const char* detailText() const { return lv_label_get_text(detailLabel_); }
    bool detailShown() const;

  private:
    UiComponentTitledRect frame_;
    lv_obj_t* resultLabel_ = nullptr;
    lv_obj_t* detailLabel_ = nullptr;
    std::atomic<int> result_{RUNNING};
    std::atomic<int> runs_{0};
};

}  // namespace ui
