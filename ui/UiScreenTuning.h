// The tuning screen: runs a full tuning or a quick tune of the oscillators when shown, follows
// the tuner's status and progress, names the oscillators that failed, and after a full tuning
// can hand over to the automatic calibration.
#pragma once

#include <atomic>
#include <memory>
#include <string>

#include "ui/UiComponentTitledRect.h"
#include "ui/UiProgressBar.h"
#include "ui/UiScreenBase.h"

class V9Tuner;

namespace ui {

class UiScreenTuning : public UiScreenBase {
  public:
    static constexpr int SCREEN_ID = 69;
    enum State : int { IDLE = 0, TUNING = 1, WAITING = 2, SAVING = 3, FINISHED = 4, FAILED = 5 };
    enum Reason : int { NO_REASON = 0, NOT_SETTLED = 1, OUT_OF_TUNE = 2, NOT_SAVED = 3 };

    // tuner may be null (nothing runs then).
    UiScreenTuning(const ui_screen_construction_args_t& args, V9Tuner* tuner);

    void update() override;
    void onShow() override { enable(); }
    void redraw() override;
    void enable();
    // Takes a state (and a failure reason) and redraws.
    void setState(int state, int reason = NO_REASON);

    int state() const { return state_; }
    int reason() const { return reason_; }
    const char* titleText() const { return lv_label_get_text(frame_->titleLabel()); }
    const std::string& leftText() const { return left_; }
    const std::string& rightText() const { return right_; }
    int barValue() const { return progress_.value(); }

    // Set by whoever shows the screen, before it is shown (pump thread).
    bool calibrateAfter_ = false;
    bool quickTune_ = false;

  private:
    void finish();
    void listFailures();

    V9Tuner* tuner_;
    std::unique_ptr<UiComponentTitledRect> frame_;
    UiProgressBar progress_;
    lv_obj_t* leftLabel_ = nullptr;
    lv_obj_t* rightLabel_ = nullptr;
    lv_obj_t* temperatureLabel_ = nullptr;
    std::string left_;
    std::string right_;
    std::string temperature_;
    // Written by the quick tune's completion in its thread, read by the pump.
    std::atomic<double> quickTuneEndMs_{0.0};
    std::atomic<bool> quickTuneDone_{false};
    int state_ = IDLE;
    int reason_ = NO_REASON;
};

// Degrees Celsius of the voices' temperature sensor as the system screens show it: "%s: %d C".
std::string currentTemperatureLine(const char* caption, float degrees);

}  // namespace ui
