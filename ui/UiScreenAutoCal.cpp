/*
 * Follows an automatic calibration run and afterwards lists the steps that failed. The screen
 * keeps its own state_, whose values are compared directly with the calibrator's status. update()
 * polls the calibrator's atomics, fills the labels for the present state and moves on through
 * setState(): from running to waiting or saving, from waiting back to running or to failed, from
 * saving to finished or failed. redraw() then decides which widgets that state shows. enable()
 * starts a run, and the soft button exports the log once the run has ended.
 */
#include "ui/UiScreenAutoCal.h"

#include <algorithm>
#include <cstdio>

#include "calibration/Calibrator.h"
#include "elements/PanelState.h"
#include "ui/PylonUiMain.h"
#include "ui/UiScreenTuning.h"
#include "ui/UiStyleManager.h"
#include "ui/text/Localizer.h"

namespace ui {
namespace {

constexpr int EXPORT_LOG = 1033;
constexpr int EXPORTING = 1034;
constexpr int FAILURE = 1035;
constexpr int SUCCESS = 1036;
constexpr int CURRENT_TEMP = 1045;
constexpr int EXPORT_IDLE = 0;
constexpr int EXPORT_DONE = 4;
constexpr int EXPORT_FAILED = 5;
// Titles of the screen states 1 to 5.
constexpr std::array<int, 6> TITLES = {0, 1025, 1044, 1032, 1026, 1030};
// Step names by calibration kind; kinds without a name of their own show the first.
constexpr std::array<int, 15> STEP_NAMES = {871, 872, 873, 874, 875, 876, 877, 878,
                                            871, 879, 871, 880, 881, 882, 883};

// x and y are offsets from the align point, so with LV_ALIGN_CENTER a negative x lies left of the
// parent's centre and a negative y above it. centred concerns the text inside the label, not where
// the label is placed.
struct Place {
    lv_align_t align;
    int x, y;
    int style;
    bool centred;
};
// By Label.
constexpr std::array<Place, UiScreenAutoCal::LABEL_COUNT> PLACES = {{
    {LV_ALIGN_CENTER, 72, -8, 3, true},     // voice
    {LV_ALIGN_CENTER, 72, 2, 2, true},      // step
    {LV_ALIGN_CENTER, 6, 0, 2, true},       // target value
    {LV_ALIGN_CENTER, -100, 6, 2, false},   // first row caption
    {LV_ALIGN_CENTER, -100, 14, 2, false},  // second row caption
    {LV_ALIGN_CENTER, -70, 6, 2, true},     // current code
    {LV_ALIGN_CENTER, -36, 6, 2, true},     // current result
    {LV_ALIGN_CENTER, -70, 14, 2, true},    // best code
    {LV_ALIGN_CENTER, -36, 14, 2, true},    // best result
    {LV_ALIGN_CENTER, 0, 0, 2, true},       // temperature
}};

// Separate from formatInt() because a variadic call does no conversion to suit the pattern: %f
// needs a double and %d an int. Text beyond 47 characters is cut off.
std::string format(const char* pattern, double value) {
    char text[48];
    std::snprintf(text, sizeof text, pattern, value);
    return text;
}

std::string formatInt(const char* pattern, int value) {
    char text[48];
    std::snprintf(text, sizeof text, pattern, value);
    return text;
}

lv_obj_t* makeLabel(UiStyleManager* styles, lv_obj_t* parent, const Place& place) {
    lv_obj_t* label = lv_label_create(parent);
    styles->addStyle(label, place.style);
    if (place.centred) lv_obj_set_style_text_align(label, LV_TEXT_ALIGN_CENTER, 0);
    lv_obj_align(label, place.align, place.x, place.y);
    lv_label_set_text_static(label, "");
    return label;
}

}  // namespace

// A kind outside the table gets the first name, so the result can be looked up without a further
// check.
int UiScreenAutoCal::stepNameText(int kind) {
    return kind >= 0 && kind < static_cast<int>(STEP_NAMES.size())
               ? STEP_NAMES[static_cast<std::size_t>(kind)]
               : STEP_NAMES[0];
}

UiScreenAutoCal::UiScreenAutoCal(const ui_screen_construction_args_t& args,
                                 calibration::Calibrator* calibrator)
    : UiScreenBase(args),
      calibrator_(calibrator),
      frame_(std::make_unique<UiComponentTitledRect>(localizer_, styleManager_, screenObject_)),
      failureList_(std::make_unique<UiComponentList>(localizer_, styleManager_, engine_,
                                                     screenObject_, group_)),
      spinner_(styleManager_, screenObject_, 3, SPINNER_PERIOD),
      progress_(styleManager_, localizer_, screenObject_, 188) {
    lv_obj_set_pos(spinner_.label(), 10, 3);
    lv_obj_set_size(failureList_->container(), 248, 35);
    lv_obj_set_pos(failureList_->container(), 4, 18);
    // One row is made for each text buffer here, with an action that does nothing. Later runs
    // reuse the rows: populateFailedCalList() rewrites the buffers and hides the rows it does not
    // need.
    for (auto& text : failureTexts_) failureList_->addButton(text.data(), [] {});
    lv_obj_set_pos(progress_.bar(), 68, 55);
    for (int i = 0; i < LABEL_COUNT; ++i) {
        labels_[static_cast<std::size_t>(i)] =
            makeLabel(styleManager_, screenObject_, PLACES[static_cast<std::size_t>(i)]);
    }
    codeHeader_ = makeLabel(styleManager_, screenObject_, {LV_ALIGN_CENTER, -70, -2, 2, true});
    resultHeader_ = makeLabel(styleManager_, screenObject_, {LV_ALIGN_CENTER, -36, -2, 2, true});
    targetHeader_ = makeLabel(styleManager_, screenObject_, {LV_ALIGN_CENTER, 6, -7, 2, true});
    lv_label_set_text_static(codeHeader_, "CODE\n----");
    lv_label_set_text_static(resultHeader_, "RESULT\n------");
    lv_label_set_text_static(targetHeader_, "TARGET\n------");
    makeSoftButton(0, EXPORT_LOG);
    populateFailedCalList();
}

// The pointer refers to the string held in texts_ and may become invalid when setLabel() next
// changes that label.
const char* UiScreenAutoCal::labelText(int which) const {
    return texts_[static_cast<std::size_t>(which)].c_str();
}

bool UiScreenAutoCal::labelShown(int which) const {
    return !lv_obj_has_flag(labels_[static_cast<std::size_t>(which)], LV_OBJ_FLAG_HIDDEN);
}

std::vector<std::string> UiScreenAutoCal::failureRows() const {
    std::vector<std::string> rows;
    for (int i = 0; i < failureRowCount_; ++i)
        rows.emplace_back(failureTexts_[static_cast<std::size_t>(i)].data());
    return rows;
}

// The label is given a pointer into texts_, not a copy, so the string must live as long as the
// label. Assigning may move its storage, which is why the pointer is passed again after each
// change. Equal text returns early, so the polling in update() does not make LVGL redraw unchanged
// labels.
void UiScreenAutoCal::setLabel(int which, const std::string& text) {
    auto& stored = texts_[static_cast<std::size_t>(which)];
    if (stored == text) return;
    stored = text;
    lv_label_set_text_static(labels_[static_cast<std::size_t>(which)], stored.c_str());
}

// The state is set before the calibrator starts, and redraw() then swaps the list for the running
// labels. Without a calibrator the page still shows its running layout, with no run behind it.
void UiScreenAutoCal::enable() {
    state_ = RUNNING;
    for (auto& text : failureTexts_) text[0] = '\0';
    failureRowCount_ = 0;
    populateFailedCalList();
    if (calibrator_ != nullptr) calibrator_->runAutoCal([] {});
    redraw();
}

// Builds one row per calibration kind that failed on at least one voice, with the voice numbers
// written one after another: failures on voices 0 and 3 end the row with " V:03". Two kinds are
// left out of the list whatever their result.
void UiScreenAutoCal::populateFailedCalList() {
    int row = 0;
    if (calibrator_ != nullptr) {
        for (int kind = 0; kind < KINDS; ++kind) {
            if (kind == calibration::CAL_INIT_VOICE || kind == calibration::CAL_TEST_PITCH_TRACKER)
                continue;
            std::string text = localizer_ != nullptr
                                   ? localizer_->lookup(static_cast<unsigned>(stepNameText(kind)))
                                   : "";
            text += " V:";
            bool failed = false;
            for (int voice = 0; voice < ENGINE_VOICES; ++voice) {
                if (calibrator_
                        ->results_[static_cast<std::size_t>(voice)][static_cast<std::size_t>(kind)]
                        .load() == calibration::STEP_FAILED) {
                    text += std::to_string(voice);
                    failed = true;
                }
            }
            // row advances just for kinds with a failure, so the rows fill from the top without
            // gaps.
            if (!failed) continue;
            std::snprintf(failureTexts_[static_cast<std::size_t>(row)].data(), FAILURE_TEXT_SIZE,
                          "%s", text.c_str());
            ++row;
        }
    }
    failureRowCount_ = row;
    // Rows beyond the count stay in the list but are hidden, so a shorter result does not leave
    // older rows visible.
    for (int i = 0; i < failureList_->rowCount(); ++i) {
        setShown(failureList_->rowObject(static_cast<unsigned>(i)), i < row);
    }
    lv_obj_scroll_to_y(failureList_->container(), 0, LV_ANIM_OFF);
}

// Depends on the running labels being consecutive in the Label order from VOICE to BEST_RESULT. A
// label added between them is shown and hidden along with the rest.
void UiScreenAutoCal::showRunningLabels(bool shown) {
    for (int i = VOICE; i <= BEST_RESULT; ++i)
        setShown(labels_[static_cast<std::size_t>(i)], shown);
    for (lv_obj_t* header : {codeHeader_, resultHeader_, targetHeader_}) setShown(header, shown);
}

void UiScreenAutoCal::setState(int state) {
    state_ = state;
    // The list is rebuilt before redraw(), which uses failureRowCount_ to decide whether there is
    // a row to focus.
    if (state == FAILED) populateFailedCalList();
    redraw();
}

void UiScreenAutoCal::redraw() {
    if (state_ >= RUNNING && state_ <= FAILED && localizer_ != nullptr) {
        lv_label_set_text_static(
            frame_->titleLabel(),
            localizer_->lookup(static_cast<unsigned>(TITLES[static_cast<std::size_t>(state_)])));
    }
    failureList_->relocalizeAll();
    progress_.relabel();
    // The list and the progress bar exclude each other: the bar belongs to running and waiting,
    // the list to the other states, saving included.
    const bool listShown = state_ != RUNNING && state_ != WAITING;
    showRunningLabels(state_ == RUNNING);
    progress_.setVisible(!listShown);
    setShown(labels_[TEMPERATURE], state_ == WAITING);
    setShown(failureList_->container(), listShown);
    setShown(softButton(0), state_ == FINISHED || state_ == FAILED);
    // With no failures row 0 is hidden, so the focus is left where it was.
    if (listShown && failureRowCount_ > 0) {
        lv_group_focus_obj(failureList_->rowObject(0));
    }
}

void UiScreenAutoCal::update() {
    // Read once, so the checks in this pass work with the same value even if the calibration
    // thread changes it meanwhile.
    const int status = calibrator_ != nullptr ? calibrator_->status_.load() : 0;
    switch (state_) {
        case RUNNING: {
            const int kind = calibrator_ != nullptr ? calibrator_->kind_.load() : 0;
            setLabel(VOICE, formatInt("VOICE %d",
                                      calibrator_ != nullptr ? calibrator_->voice_.load() : 0));
            setLabel(STEP, localizer_ != nullptr
                               ? localizer_->lookup(static_cast<unsigned>(stepNameText(kind)))
                               : "");
            const bool pulseWidth = kind == calibration::CAL_OSC1_PULSE_WIDTH ||
                                    kind == calibration::CAL_OSC2_PULSE_WIDTH;
            const bool vcfTuning =
                kind == calibration::CAL_VCF1_TUNING || kind == calibration::CAL_VCF2_TUNING;
            // Pulse width steps use the same two rows for a different pair: the lastX_ row is
            // captioned as the lower side and the bestX_ row as the higher.
            setLabel(FIRST_CAPTION, pulseWidth ? "  LOWER: " : "CURRENT: ");
            setLabel(SECOND_CAPTION, pulseWidth ? " HIGHER: " : "   BEST: ");
            for (int i : {SECOND_CAPTION, BEST_CODE, BEST_RESULT, TARGET}) {
                // Repeated on each pass because the kind changes during a run, and because
                // redraw() shows the whole group again. VCF tuning leaves just the current row
                // visible.
                setShown(labels_[static_cast<std::size_t>(i)], !vcfTuning);
            }
            setShown(targetHeader_, !vcfTuning);
            if (calibrator_ == nullptr) break;
            setLabel(TARGET, format("%2.4f", calibrator_->target_.load()));
            setLabel(CURRENT_CODE, formatInt("%d", calibrator_->lastX_.load()));
            setLabel(CURRENT_RESULT, calibrator_->lastValid_.load()
                                         ? format("%2.4f", calibrator_->lastResult_.load())
                                         : std::string("INVALID"));
            if (calibrator_->bestValid_.load()) {
                setLabel(BEST_CODE, formatInt("%d", calibrator_->bestX_.load()));
                setLabel(BEST_RESULT, format("%2.4f", calibrator_->bestResult_.load()));
            } else {
                setLabel(BEST_CODE, "NONE");
                setLabel(BEST_RESULT, "NONE");
            }
            const int total = calibrator_->stepsTotal_.load();
            // The total may still be 0, and the division has to wait for a real one.
            if (total > 0) {
                // The fraction of the present step is added to the finished ones so the bar moves
                // within a step: 3 steps done and progress_ at 0.5 out of 8 give 43.75, shown as
                // 43.
                const float done = static_cast<float>(calibrator_->stepsDone_.load()) +
                                   calibrator_->progress_.load();
                progress_.setValue(static_cast<int>(done / static_cast<float>(total) * 100.0f));
            }
            // Checked after the labels are filled, so the last values of the running phase are
            // written before the layout changes.
            if (status == WAITING || status == SAVING) setState(status);
            break;
        }
        case WAITING: {
            const float degrees =
                panelState_ != nullptr ? panelState_->temperature.reading() : 0.0f;
            setLabel(TEMPERATURE,
                     currentTemperatureLine(
                         localizer_ != nullptr ? localizer_->lookup(CURRENT_TEMP) : "", degrees));
            if (status == RUNNING) {
                setState(RUNNING);
            } else if (status == FAILED) {
                setState(FAILED);
            }
            break;
        }
        case SAVING:
            if (status == FAILED || status == FINISHED) setState(status);
            break;
        case FAILED:
            failureList_->refreshAll();
            break;
        default:
            break;
    }
    if (calibrator_ != nullptr) {
        const int exported = calibrator_->exportStatus_.load();
        // Handled in any screen state. Putting the status back to idle makes the result count once
        // and lets onSoftButton0Press() accept another export; the button keeps the result text
        // until then.
        if (exported == EXPORT_DONE || exported == EXPORT_FAILED) {
            setSoftButtonText(0, exported == EXPORT_DONE ? SUCCESS : FAILURE);
            calibrator_->exportStatus_.store(EXPORT_IDLE);
            refreshSoftButtons();
        }
    }
    spinner_.update();
}

void UiScreenAutoCal::onSoftButton0Press() {
    // A press is ignored while an export is under way or its result has not yet been picked up by
    // update().
    if ((state_ != FINISHED && state_ != FAILED) || calibrator_ == nullptr ||
        calibrator_->exportStatus_.load() != EXPORT_IDLE) {
        return;
    }
    // The caption changes after the thread has been launched, so a refused launch leaves the
    // button as it was.
    if (!calibrator_->launchThread(calibration::MODE_EXPORT)) return;
    setSoftButtonText(0, EXPORTING);
    refreshSoftButtons();
}

}  // namespace ui
