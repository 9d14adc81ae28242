// The automatic-calibration screen: starts the calibrator when shown, follows its step, trim
// values, best result and target, the wait for the voices' temperature and the overall
// progress, lists the steps that failed on which voices, and exports the logs to the stick.
#pragma once

#include <array>
#include <memory>
#include <string>

#include "ui/UiComponentList.h"
#include "ui/UiComponentSpinner.h"
#include "ui/UiComponentTitledRect.h"
#include "ui/UiProgressBar.h"
#include "ui/UiScreenBase.h"

namespace calibration {
class Calibrator;
}

namespace ui {

class UiScreenAutoCal : public UiScreenBase {
  public:
    static constexpr int SCREEN_ID = 70;
    static constexpr int KINDS = 15;
    static constexpr int FAILURE_TEXT_SIZE = 100;
    static constexpr int SPINNER_PERIOD = 7;
    enum State : int { IDLE = 0, RUNNING = 1, WAITING = 2, SAVING = 3, FINISHED = 4, FAILED = 5 };

    // calibrator may be null (nothing runs then).
    UiScreenAutoCal(const ui_screen_construction_args_t& args, calibration::Calibrator* calibrator);

    void update() override;
    void onSoftButton0Press() override;
    void onShow() override { enable(); }
    void redraw() override;
    void enable();
    void populateFailedCalList();
    // Takes a state and redraws (the failure list filled first when it is the failed state).
    void setState(int state);

    // The name of a calibration step (also the manual page's channel names).
    static int stepNameText(int kind);

    int state() const { return state_; }
    const char* titleText() const { return lv_label_get_text(frame_->titleLabel()); }
    // The texts of the rows of the failure list that are shown, in order.
    std::vector<std::string> failureRows() const;
    const char* labelText(int which) const;
    int barValue() const { return progress_.value(); }
    const char* spinnerText() const { return spinner_.text(); }
    enum Label : int {
        VOICE,
        STEP,
        TARGET,
        FIRST_CAPTION,
        SECOND_CAPTION,
        CURRENT_CODE,
        CURRENT_RESULT,
        BEST_CODE,
        BEST_RESULT,
        TEMPERATURE,
        LABEL_COUNT
    };
    bool labelShown(int which) const;

  private:
    void setLabel(int which, const std::string& text);
    void showRunningLabels(bool shown);

    calibration::Calibrator* calibrator_;
    std::unique_ptr<UiComponentTitledRect> frame_;
    std::unique_ptr<UiComponentList> failureList_;
    UiComponentSpinner spinner_;
    UiProgressBar progress_;
    std::array<lv_obj_t*, LABEL_COUNT> labels_{};
    std::array<std::string, LABEL_COUNT> texts_{};
    lv_obj_t* codeHeader_ = nullptr;
    lv_obj_t* resultHeader_ = nullptr;
    lv_obj_t* targetHeader_ = nullptr;
    // The rows of the failure list point into these; one per calibration kind.
    std::array<std::array<char, FAILURE_TEXT_SIZE>, KINDS> failureTexts_{};
    int failureRowCount_ = 0;
    int state_ = IDLE;
};

}  // namespace ui
