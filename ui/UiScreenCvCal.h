// The CV-calibration wizard: the two CV outputs set against a voltmeter at -5 V, 0 V and +5 V
// with the VALUE encoder and checked, then the calibrator's two passes calibrate the CV inputs
// and the sustain and expression inputs through patch cables, and the results are saved.
#pragma once

#include <array>
#include <atomic>
#include <memory>

#include "ui/UiComponentTitledRect.h"
#include "ui/UiScreenBase.h"

namespace calibration {
class Calibrator;
}

namespace ui {

class UiScreenCvCal : public UiScreenBase {
  public:
    static constexpr int SCREEN_ID = 71;
    // Accumulated encoder movement to calibration-point units.
    static constexpr float ENCODER_SCALE = 1.5e-4f;
    enum CvCalMode : int {
        INTRODUCTION = 0,
        CV_OUT_1 = 1,
        CV_OUT_2 = 2,
        CV_OUT_CHECK = 3,
        CV_IN_PROMPT = 4,
        CV_IN_RUNNING = 5,
        CV_IN_FAILED = 6,
        PEDAL_PROMPT = 7,
        PEDAL_RUNNING = 8,
        PEDAL_FAILED = 9,
        SAVING = 10,
        DONE = 11,
    };

    // calibrator may be null (the automatic passes then never end).
    UiScreenCvCal(const ui_screen_construction_args_t& args, calibration::Calibrator* calibrator);

    void update() override;
    void onSoftButton0Press() override;
    void onSoftButton1Press() override;
    void onSoftButton2Press() override;
    void onSoftButton3Press() override;
    void onBack() override;
    void onShow() override;
    void onHide() override;
    void redraw() override;
    void changeCvCalMode(CvCalMode mode);

    CvCalMode mode() const { return mode_; }
    int selectedPoint() const { return point_; }
    bool done() const { return done_->load(); }
    // The points {low, mid, high} of CV out 1 (0) or 2 (1) as the wizard set them.
    const std::array<float, 3>& points(int output) const {
        return points_[static_cast<std::size_t>(output)];
    }
    const char* titleText() const { return lv_label_get_text(frame_.titleLabel()); }
    const char* lineText(int line) const;
    bool lineShown(int line) const;
    bool softButtonShown(int index) const;

  private:
    void selectPoint(int point);
    void showSoftButtons(std::array<bool, 4> shown);
    void showLines(bool first, bool second);
    // False when the calibrator refused it (another of its threads still runs).
    bool startPass(int pass);
    bool passFailed() const;
    // The pass reported and its thread has ended, so the prompt that follows can start the
    // next pass at once.
    bool passEnded() const;
    // The first pass's end: its failure, or the pedal inputs' prompt.
    void takeFirstPassReport();
    void takeEncoder();
    // The wizard's points to the engine, which takes them at its next calibration period.
    void handPointsOver();
    void loadPoints();

    calibration::Calibrator* calibrator_;
    CvCalMode mode_ = INTRODUCTION;
    int point_ = 0;
    std::array<bool, 3> visited_{};
    // Set by the calibrator thread's completion; shared so that a completion after the
    // screen's end, or after a later pass began, writes nowhere it should not.
    std::shared_ptr<std::atomic<bool>> done_ = std::make_shared<std::atomic<bool>>(false);
    std::array<std::array<float, 3>, 2> points_{};
    UiComponentTitledRect frame_;
    std::array<lv_obj_t*, 2> lines_{};
    std::array<std::array<char, 96>, 2> lineTexts_{};
};

}  // namespace ui
