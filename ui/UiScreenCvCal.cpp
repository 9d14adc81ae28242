/*
 * Leads the user through CV calibration as a state machine: an introduction, the adjustment of two
 * outputs and a check of them, a measuring pass for the CV inputs, one for the pedals, then the
 * save. changeCvCalMode() enters a mode and sets its buttons and lines, the button handlers and
 * update() decide when to leave it, and redraw() writes the texts. The screen edits its own copy
 * of the output points and hands it to the engine after each turn of the encoder. Measuring passes
 * report through the atomic flag done_, which update() polls together with the calibrator's
 * status.
 */
#include "ui/UiScreenCvCal.h"

#include <algorithm>
#include <cstdio>
#include <mutex>

#include "calibration/Calibrator.h"
#include "elements/PanelState.h"
#include "engine/PylonSoundengine.h"
#include "ui/PylonUiMain.h"
#include "ui/UiProgressBar.h"
#include "ui/UiStyleManager.h"
#include "ui/text/Localizer.h"

namespace ui {
namespace {

constexpr int NEXT = 71;
constexpr int EXIT = 41;
constexpr std::array<int, 3> POINT_TEXTS = {902, 903, 904};  // "-5V", "0V", "+5V"
// Paired by index with POINT_TEXTS: selecting index 2 shows "+5V" and sends the level 1.0 to the
// engine.
constexpr std::array<float, 3> POINT_LEVELS = {-1.0f, 0.0f, 1.0f};
constexpr int SET_POINT = 908;
constexpr int CHECK_POINT = 910;
constexpr int CONNECT_OUT = 907;

// Title, line 1 and line 2 of each mode; 0: hidden or filled in by the mode.
struct ModeTexts {
    int title;
    int line1;
    int line2;
};
// Indexed by the mode's numeric value, so the rows must stay in the order of CvCalMode and a new
// mode needs a row at its own place.
constexpr std::array<ModeTexts, 12> MODE_TEXTS = {{
    {896, 905, 906},
    {897, CONNECT_OUT, 0},
    {898, CONNECT_OUT, 0},
    {899, 909, 0},
    {900, 911, 912},
    {900, 914, 0},
    {1031, 911, 916},
    {901, 913, 912},
    {901, 914, 0},
    {1031, 913, 916},
    {1032, 915, 0},
    {1028, 0, 0},
}};

}  // namespace

UiScreenCvCal::UiScreenCvCal(const ui_screen_construction_args_t& args,
                             calibration::Calibrator* calibrator)
    : UiScreenBase(args),
      calibrator_(calibrator),
      frame_(localizer_, styleManager_, screenObject_) {
    for (std::size_t i = 0; i < lines_.size(); ++i) {
        lines_[i] = lv_label_create(screenObject_);
        styleManager_->addStyle(lines_[i], 2);
        lv_obj_set_style_text_align(lines_[i], LV_TEXT_ALIGN_CENTER, 0);
        lv_obj_align(lines_[i], LV_ALIGN_TOP_MID, 0, i == 0 ? 19 : 26);
        // A static label text is not copied: the label keeps pointing at lineTexts_, so that
        // buffer must live as long as the label. redraw() sets the text again after changing the
        // buffer so that the label picks up the new contents.
        lv_label_set_text_static(lines_[i], lineTexts_[i].data());
    }
    makeSoftButton(0, POINT_TEXTS[0]);
    makeSoftButton(1, POINT_TEXTS[1]);
    makeSoftButton(2, POINT_TEXTS[2]);
    makeSoftButton(3, NEXT);
}

// The index is not checked, here or in lineShown(): only 0 and 1 are filled by redraw().
const char* UiScreenCvCal::lineText(int line) const {
    return lineTexts_[static_cast<std::size_t>(line)].data();
}

bool UiScreenCvCal::lineShown(int line) const {
    return !lv_obj_has_flag(lines_[static_cast<std::size_t>(line)], LV_OBJ_FLAG_HIDDEN);
}

bool UiScreenCvCal::softButtonShown(int index) const {
    lv_obj_t* button = softButton(index);
    return button != nullptr && !lv_obj_has_flag(button, LV_OBJ_FLAG_HIDDEN);
}

// Only texts are written here; which lines and buttons are visible is decided in
// changeCvCalMode(). Both buffers are emptied first, so a mode without a text does not keep that
// of the mode before.
void UiScreenCvCal::redraw() {
    if (localizer_ == nullptr) return;
    const ModeTexts& texts = MODE_TEXTS[static_cast<std::size_t>(mode_)];
    lv_label_set_text_static(frame_.titleLabel(), localizer_->lookup(texts.title));
    auto& line1 = lineTexts_[0];
    auto& line2 = lineTexts_[1];
    line1[0] = '\0';
    line2[0] = '\0';
    if (texts.line1 != 0) {
        std::snprintf(line1.data(), line1.size(), "%s", localizer_->lookup(texts.line1));
        // The two adjustment modes add the number of the output to connect: in CV_OUT_2 the line
        // is the CONNECT_OUT text followed by 2.
        if (mode_ == CV_OUT_1 || mode_ == CV_OUT_2)
            std::snprintf(line1.data(), line1.size(), "%s%d", localizer_->lookup(CONNECT_OUT),
                          mode_ == CV_OUT_1 ? 1 : 2);
    }
    // The output modes name the selected point instead of using the table: in CV_OUT_1 with point_
    // 2 the line is the SET_POINT text followed by "+5V". The range test, here and in the button
    // handlers, needs the three output modes to have consecutive values.
    if (mode_ >= CV_OUT_1 && mode_ <= CV_OUT_CHECK) {
        std::snprintf(line2.data(), line2.size(), "%s%s",
                      localizer_->lookup(mode_ == CV_OUT_CHECK ? CHECK_POINT : SET_POINT),
                      localizer_->lookup(POINT_TEXTS[static_cast<std::size_t>(point_)]));
    } else if (texts.line2 != 0) {
        std::snprintf(line2.data(), line2.size(), "%s", localizer_->lookup(texts.line2));
    }
    for (std::size_t i = 0; i < lines_.size(); ++i)
        lv_label_set_text_static(lines_[i], lineTexts_[i].data());
}

void UiScreenCvCal::showSoftButtons(std::array<bool, 4> shown) {
    for (int i = 0; i < SOFT_BUTTON_COUNT; ++i)
        setShown(softButton(i), shown[static_cast<std::size_t>(i)]);
}

void UiScreenCvCal::showLines(bool first, bool second) {
    setShown(lines_[0], first);
    setShown(lines_[1], second);
}

// Single entry to each mode. mode_ is set first because selectPoint() and redraw(), called further
// down, read it. A refused pass calls this method again from inside, so after the switch mode_ may
// differ from the argument.
void UiScreenCvCal::changeCvCalMode(CvCalMode mode) {
    mode_ = mode;
    // The pressed look marks the selected output point; without this it would stay on a button
    // that the next mode uses for something else, such as NEXT on button 2.
    for (int i = 0; i < 3; ++i) {
        if (lv_obj_t* button = softButton(i)) lv_obj_clear_state(button, LV_STATE_PRESSED);
    }
    switch (mode) {
        case INTRODUCTION:
            showSoftButtons({false, false, false, true});
            setSoftButtonText(3, NEXT);
            showLines(true, true);
            break;
        case CV_OUT_1:
        case CV_OUT_2:
        case CV_OUT_CHECK:
            // Must come before selectPoint(0), which counts point 0 as visited. Entering or
            // re-entering an output mode therefore asks for all three points again.
            visited_ = {};
            done_->store(false);
            // Drops turns made before this mode was entered, for example during the check, so they
            // do not move a point here.
            if (panelState_ != nullptr) {
                panelState_->cvCalEncoder.resetToDefault();
                panelState_->cvCalEncoder.clearChanged();
            }
            for (int i = 0; i < 3; ++i)
                setSoftButtonText(i, POINT_TEXTS[static_cast<std::size_t>(i)]);
            // Button 3 is hidden until selectPoint() has seen all three points.
            showSoftButtons({true, true, true, false});
            showLines(true, true);
            selectPoint(0);
            break;
        case CV_IN_PROMPT:
        case CV_IN_FAILED:
            // Lowers the flag so that a finished output mode or an earlier pass is not taken for
            // the report of the coming one.
            done_->store(false);
            setSoftButtonText(2, NEXT);
            showSoftButtons({false, false, true, false});
            showLines(true, true);
            break;
        case CV_IN_RUNNING:
            // A pass the calibrator refused (the first one still runs) is shown as not run.
            if (!startPass(1)) changeCvCalMode(CV_IN_FAILED);
            break;
        case PEDAL_PROMPT:
        case PEDAL_FAILED:
            done_->store(false);
            setSoftButtonText(3, NEXT);
            showSoftButtons({false, false, false, true});
            showLines(true, true);
            break;
        case PEDAL_RUNNING:
            if (!startPass(2)) changeCvCalMode(PEDAL_FAILED);
            break;
        case SAVING:
            // The save's report may have come before this loop took the measurement's: the
            // save has then ended and no report is left to wait for.
            if (calibrator_ == nullptr || calibrator_->status_.load() == calibration::CAL_SAVING)
                done_->store(false);
            showSoftButtons({false, false, false, false});
            showLines(true, false);
            break;
        case DONE:
            setSoftButtonText(3, EXIT);
            showSoftButtons({false, false, false, true});
            showLines(false, false);
            break;
    }
    refreshSoftButtons();
}

// Sets the look of a running pass, then starts pass 1 (CV inputs) or pass 2 (pedals). Returns
// false only if the calibrator refuses; without a calibrator nothing is started and the result is
// true.
bool UiScreenCvCal::startPass(int pass) {
    showSoftButtons({false, false, false, false});
    showLines(true, false);
    if (calibrator_ == nullptr) return true;
    // A flag of this pass's own: an earlier pass that ends later reports into its old one.
    done_ = std::make_shared<std::atomic<bool>>(false);
    // The callback holds its own reference to the flag and not the screen, so it can still store
    // its result after done_ has been replaced by a later pass.
    auto done = done_;
    const auto completion = [done] { done->store(true); };
    return pass == 1 ? calibrator_->startCvCalPass1(completion)
                     : calibrator_->startCvCalPass2(completion);
}

// Makes a point (0 to 2) the current one: its level goes to the engine's test outputs, its button
// looks pressed and the lines are rewritten.
void UiScreenCvCal::selectPoint(int point) {
    point_ = point;
    if (engine_ != nullptr) {
        for (auto& level : engine_->service_.cvOutTestLevel_)
            level.store(POINT_LEVELS[static_cast<std::size_t>(point)]);
    }
    for (int i = 0; i < 3; ++i) {
        lv_obj_t* button = softButton(i);
        if (button == nullptr) continue;
        if (i == point) {
            lv_obj_add_state(button, LV_STATE_PRESSED);
        } else {
            lv_obj_clear_state(button, LV_STATE_PRESSED);
        }
    }
    visited_[static_cast<std::size_t>(point)] = true;
    // In an output mode done_ means that each point has been selected. Entry selects point 0, so
    // pressing buttons 1 and 2 completes the set, shows button 3 and lets onSoftButton3Press() go
    // on.
    if (std::all_of(visited_.begin(), visited_.end(), [](bool v) { return v; })) {
        setShown(softButton(3), true);
        done_->store(true);
    }
    redraw();
}

// Fills the screen's working copy from the engine's calibration, under the mutex so that low,
// centre and high are read together. Each point_ value indexes this order: 0 low, 1 centre, 2
// high.
void UiScreenCvCal::loadPoints() {
    if (engine_ == nullptr) return;
    std::lock_guard<std::mutex> lock(engine_->service_.calibrationMutex_);
    for (std::size_t out : {CV_OUT1, CV_OUT2}) {
        const CvCalibration& cal = engine_->voices_.calibration_.cv[out];
        points_[out] = {cal.low, cal.centre, cal.high};
    }
}

// Sends both outputs' points, not just the one that moved. Without an engine the edit stays in
// points_.
void UiScreenCvCal::handPointsOver() {
    if (engine_ == nullptr) return;
    ServiceState& s = engine_->service_;
    std::lock_guard<std::mutex> lock(s.calibrationMutex_);
    for (std::size_t out = 0; out < points_.size(); ++out) {
        for (std::size_t p = 0; p < 3; ++p) s.cvOutPoints_[out][p].store(points_[out][p]);
    }
    // Raised after the points are stored, so a reader that sees the flag also finds the new
    // values.
    s.cvOutPointsChanged_.store(1);
}

// Moves the selected point of the output being adjusted. Called from update() only in CV_OUT_1 and
// CV_OUT_2, so any mode other than CV_OUT_1 can stand for the second output below.
void UiScreenCvCal::takeEncoder() {
    if (panelState_ == nullptr) return;
    GlobalVirtualEndlessKnob& encoder = panelState_->cvCalEncoder;
    if (!encoder.isChanged()) return;
    // Read before the reset: the knob returns to its default after each reading, so the value is
    // the movement since the last one and is added to the point.
    const float d = encoder.value_;
    encoder.resetToDefault();
    encoder.clearChanged();
    const float s = d * ENCODER_SCALE;
    // References into points_, so the clamped results land directly in the copy that
    // handPointsOver() sends.
    auto& [low, mid, high] = points_[mode_ == CV_OUT_1 ? CV_OUT1 : CV_OUT2];
    switch (point_) {
        case 0:
            // Each point is held between its neighbours, which keeps -1 <= low <= mid <= high <= 1
            // and gives the next std::clamp a valid range. With low -0.9 and mid 0, a step of -0.2
            // gives -1.1 and is held at -1.0, while a step of +1.2 stops at 0.
            low = std::clamp(low + s, -1.0f, mid);
            break;
        case 1:
            mid = std::clamp(mid + s, low, high);
            break;
        default:
            high = std::clamp(high + s, mid, 1.0f);
            break;
    }
    handPointsOver();
}

bool UiScreenCvCal::passFailed() const {
    return calibrator_ != nullptr && calibrator_->status_.load() == calibration::CAL_FAILED;
}

// The report alone is not enough: the calibrator can still be running after the callback has
// raised the flag, so both are checked before a mode that offers another start.
bool UiScreenCvCal::passEnded() const {
    return done() && (calibrator_ == nullptr || !calibrator_->running());
}

// Does nothing until the pass has ended, so update() can call it repeatedly and button 3 can call
// it early.
void UiScreenCvCal::takeFirstPassReport() {
    if (passEnded()) changeCvCalMode(passFailed() ? CV_IN_FAILED : PEDAL_PROMPT);
}

void UiScreenCvCal::update() {
    switch (mode_) {
        case CV_OUT_1:
        case CV_OUT_2:
            takeEncoder();
            break;
        case CV_IN_RUNNING:
            takeFirstPassReport();
            break;
        case PEDAL_RUNNING:
            // A measurement that passed goes on to the save in the same thread.
            if (done() && !passFailed()) {
                changeCvCalMode(SAVING);
            } else if (passEnded()) {
                changeCvCalMode(PEDAL_FAILED);
            }
            break;
        case SAVING:
            // The second pass reports again once the file is written (or refused).
            if (passEnded()) changeCvCalMode(passFailed() ? PEDAL_FAILED : DONE);
            break;
        default:
            break;
    }
}

void UiScreenCvCal::onSoftButton0Press() {
    if (mode_ >= CV_OUT_1 && mode_ <= CV_OUT_CHECK) selectPoint(0);
}

void UiScreenCvCal::onSoftButton1Press() {
    if (mode_ >= CV_OUT_1 && mode_ <= CV_OUT_CHECK) selectPoint(1);
}

// Button 2 has two roles: the third output point in the output modes, and NEXT, which starts or
// repeats the input pass, in CV_IN_PROMPT and CV_IN_FAILED.
void UiScreenCvCal::onSoftButton2Press() {
    if (mode_ >= CV_OUT_1 && mode_ <= CV_OUT_CHECK) {
        selectPoint(2);
    } else if (mode_ == CV_IN_PROMPT || mode_ == CV_IN_FAILED) {
        changeCvCalMode(CV_IN_RUNNING);
    }
}

void UiScreenCvCal::onSoftButton3Press() {
    switch (mode_) {
        case INTRODUCTION:
            changeCvCalMode(CV_OUT_1);
            break;
        case CV_OUT_1:
        case CV_OUT_2:
        case CV_OUT_CHECK:
            // Checked here as well, so a press before all three points were visited has no effect.
            // Adding 1 relies on the modes being numbered in the order of the procedure.
            if (done()) changeCvCalMode(static_cast<CvCalMode>(mode_ + 1));
            break;
        case CV_IN_RUNNING:
            // The skip to the pedal inputs waits for the first pass's report: their prompt asks
            // for the cables the pass measures through, and a failed first pass fails every
            // pedal pass after it, so it is shown as its own.
            takeFirstPassReport();
            break;
        case PEDAL_PROMPT:
        case PEDAL_FAILED:
            changeCvCalMode(PEDAL_RUNNING);
            break;
        case DONE:
            if (uiMain_ != nullptr) uiMain_->showScreen(homeScreenForMode(uiMain_->currentMode()));
            break;
        default:
            break;
    }
}

// Steps back one stage, not one mode: a failed pass returns to the stage before its prompt. From
// the pedal stage this leads to CV_IN_PROMPT, so the input pass has to be run again to go forward.
void UiScreenCvCal::onBack() {
    switch (mode_) {
        case INTRODUCTION:
            UiScreenBase::onBack();
            break;
        case CV_OUT_1:
            changeCvCalMode(INTRODUCTION);
            break;
        case CV_OUT_2:
        case CV_OUT_CHECK:
            changeCvCalMode(static_cast<CvCalMode>(mode_ - 1));
            break;
        case CV_IN_PROMPT:
        case CV_IN_FAILED:
            changeCvCalMode(CV_OUT_CHECK);
            break;
        case PEDAL_PROMPT:
        case PEDAL_FAILED:
            changeCvCalMode(CV_IN_PROMPT);
            break;
        case DONE:
            changeCvCalMode(PEDAL_PROMPT);
            break;
        default:
            break;  // an automatic pass or the save runs
    }
}

// Starts the procedure afresh with the engine's present points, dropping whatever points_ held
// from an earlier showing. The encoder is directed to this screen's knob last, once the points are
// loaded and the mode is set.
void UiScreenCvCal::onShow() {
    if (engine_ != nullptr) engine_->setVoiceMode(VoiceModes::CvCal);
    loadPoints();
    changeCvCalMode(INTRODUCTION);
    if (engine_ != nullptr && panelState_ != nullptr)
        engine_->encoderTarget_.store(&panelState_->cvCalEncoder);
}

// Undoes what onShow() set in the engine: the voice mode goes back to normal and the encoder is
// released. It does not stop a pass that is running.
void UiScreenCvCal::onHide() {
    if (engine_ != nullptr) {
        engine_->setVoiceMode(VoiceModes::Normal);
        engine_->encoderTarget_.store(nullptr);
    }
}

}  // namespace ui
