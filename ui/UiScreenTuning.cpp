/*
 * Runs a tuning of the oscillators and shows how it goes. Showing the screen calls enable, which
 * starts a quick or a full run on the tuner; after that update polls the tuner's status and moves
 * the screen's own state along, and each change goes through setState or finish to redraw. The
 * State values are compared directly with the tuner's status_, so the two numberings must stay
 * equal. The quick tune's completion writes only the two atomics, and update turns them into the
 * return to the tuning menu.
 */
#include "ui/UiScreenTuning.h"

#include <array>
#include <atomic>
#include <cstdio>

#include "calibration/V9Tuner.h"
#include "elements/PanelState.h"
#include "platform/Clock.h"
#include "ui/PylonUiMain.h"
#include "ui/UiStyleManager.h"
#include "ui/text/Localizer.h"

namespace ui {
namespace {

constexpr int TUNING_MENU = 61;
constexpr int AUTOCAL_SCREEN = 70;
constexpr int CURRENT_TEMP = 1045;
// How long the result of a quick tune stays on screen before the menu returns.
constexpr double QUICK_TUNE_LINGER_MS = 2000.0;
// Titles of states 1 to 5.
constexpr std::array<int, 6> TITLES = {0, 322, 1044, 1041, 1027, 1042};
constexpr int NOT_SETTLED_TEXT = 1048;
constexpr int NOT_SAVED_TEXT = 1049;
// The order must follow the oscillator blocks in the tuner's oscillatorOk_, since listFailures
// uses one index for both.
constexpr std::array<const char*, 3> OSCILLATOR_NAMES = {"OSC1 ", "OSC2 ", "MOSC "};

// Only differences of this value are used, so both ends of an interval must come from here.
double realtimeMs() {
    return std::chrono::duration<double, std::milli>(platform::realtimeNow()).count();
}

lv_obj_t* makeLabel(UiStyleManager* styles, lv_obj_t* parent, lv_align_t align, int x, int y) {
    lv_obj_t* label = lv_label_create(parent);
    styles->addStyle(label, 2);
    lv_obj_align(label, align, x, y);
    return label;
}

}  // namespace

// The cast drops the fraction instead of rounding, so 41.9 is shown as 41. A line longer than 63
// characters is cut.
std::string currentTemperatureLine(const char* caption, float degrees) {
    char line[64];
    std::snprintf(line, sizeof line, "%s: %d C", caption, static_cast<int>(degrees));
    return line;
}

UiScreenTuning::UiScreenTuning(const ui_screen_construction_args_t& args, V9Tuner* tuner)
    : UiScreenBase(args),
      tuner_(tuner),
      frame_(std::make_unique<UiComponentTitledRect>(localizer_, styleManager_, screenObject_)),
      progress_(styleManager_, localizer_, screenObject_, 185) {
    lv_obj_align(progress_.bar(), LV_ALIGN_CENTER, 32, 27);
    leftLabel_ = makeLabel(styleManager_, screenObject_, LV_ALIGN_LEFT_MID, 7, 4);
    rightLabel_ = makeLabel(styleManager_, screenObject_, LV_ALIGN_LEFT_MID, 130, 4);
    temperatureLabel_ = makeLabel(styleManager_, screenObject_, LV_ALIGN_CENTER, 0, 0);
    lv_obj_set_style_text_align(temperatureLabel_, LV_TEXT_ALIGN_CENTER, 0);
    // The static setter stores the pointer and does not copy the text. A literal is fine here;
    // later texts must live in members such as left_ and temperature_.
    lv_label_set_text_static(leftLabel_, "");
    lv_label_set_text_static(rightLabel_, "");
    lv_label_set_text_static(temperatureLabel_, "");
}

void UiScreenTuning::enable() {
    state_ = TUNING;
    reason_ = NO_REASON;
    redraw();
    if (tuner_ == nullptr) return;
    if (quickTune_) {
        if (panelState_ != nullptr) {
            panelState_->temperature.forceUpdate_ = 1;
        }
        tuner_->startQuickTune([this] {
            // The time is stored before the flag, and update reads the flag first, so a set flag
            // guarantees a matching end time.
            quickTuneEndMs_.store(realtimeMs());
            quickTuneDone_.store(true);
        });
    } else {
        tuner_->startTuning([] {});
    }
}

void UiScreenTuning::setState(int state, int reason) {
    state_ = state;
    // A call without a reason keeps the earlier one; enable is what clears it.
    if (reason != NO_REASON) reason_ = reason;
    redraw();
}

// Before handing over to the calibration the state becomes IDLE, in which update makes no further
// transition, so the screen change is requested once.
void UiScreenTuning::finish() {
    if (calibrateAfter_) {
        state_ = IDLE;
        if (uiMain_ != nullptr) uiMain_->showScreen(AUTOCAL_SCREEN);
    } else {
        setState(FINISHED);
    }
}

void UiScreenTuning::update() {
    const int status = tuner_ != nullptr ? tuner_->status_.load() : 0;
    switch (state_) {
        case TUNING:
            if (status == WAITING || status == SAVING) {
                setState(status);
            } else if (status == FAILED) {
                // The tuner reports a bare FAILED; the reason comes from the state the failure is
                // seen in. Here it means out of tune, in WAITING not settled, and in SAVING not
                // saved.
                setState(FAILED, OUT_OF_TUNE);
            } else if (status == FINISHED) {
                finish();
            }
            break;
        case WAITING: {
            const float degrees = panelState_ != nullptr ? panelState_->temperature.reading() : 0;
            temperature_ = currentTemperatureLine(
                localizer_ != nullptr ? localizer_->lookup(CURRENT_TEMP) : "", degrees);
            lv_label_set_text_static(temperatureLabel_, temperature_.c_str());
            if (status == TUNING) {
                setState(TUNING);
            } else if (status == FAILED) {
                setState(FAILED, NOT_SETTLED);
            }
            break;
        }
        case SAVING:
            if (status == FAILED) {
                setState(FAILED, NOT_SAVED);
            } else if (status == FINISHED) {
                finish();
            }
            break;
        case FINISHED:
            // Only a quick tune sets the flag, so the result of a full tuning stays on screen.
            // With an end at 10000 ms, the first update at or after 12000 ms goes back to the
            // menu.
            if (quickTuneDone_.load() &&
                realtimeMs() - quickTuneEndMs_.load() >= QUICK_TUNE_LINGER_MS) {
                quickTuneDone_.store(false);
                if (uiMain_ != nullptr) uiMain_->showScreen(TUNING_MENU);
            }
            break;
        default:
            break;
    }
    if (tuner_ != nullptr) progress_.setValue(static_cast<int>(tuner_->progress_.load() * 100.0f));
}

// Voices with a failure alternate between the columns, starting on the right because the heading
// takes the first line on the left. If voices 1, 4 and 6 fail, V1 and V6 go right and V4 goes
// left.
void UiScreenTuning::listFailures() {
    left_ = "OSC FAILURES:\n";
    right_.clear();
    bool toRight = true;
    for (int voice = 0; voice < ENGINE_VOICES; ++voice) {
        std::string line;
        for (int osc = 0; osc < static_cast<int>(OSCILLATOR_NAMES.size()); ++osc) {
            // Results are grouped by oscillator, then voice: oscillator 1 of voice 3 is at
            // ENGINE_VOICES + 3.
            const auto index = static_cast<std::size_t>(osc * ENGINE_VOICES + voice);
            if (tuner_->oscillatorOk_[index].load() == 0)
                line += OSCILLATOR_NAMES[static_cast<std::size_t>(osc)];
        }
        if (line.empty()) continue;
        (toRight ? right_ : left_) += "V" + std::to_string(voice) + ": " + line + "\n";
        toRight = !toRight;
    }
}

void UiScreenTuning::redraw() {
    // Keeps the index into TITLES within 1 to 5; IDLE leaves the last title in place.
    if (state_ >= TUNING && state_ <= FAILED && localizer_ != nullptr) {
        lv_label_set_text_static(
            frame_->titleLabel(),
            localizer_->lookup(static_cast<unsigned>(TITLES[static_cast<std::size_t>(state_)])));
    }
    progress_.relabel();
    const bool tuning = state_ == TUNING;
    const bool waiting = state_ == WAITING;
    progress_.setVisible(tuning);
    setShown(temperatureLabel_, waiting);
    bool left = false;
    bool right = false;
    if (state_ == FAILED && localizer_ != nullptr) {
        if (reason_ == NOT_SETTLED || reason_ == NOT_SAVED) {
            left_ = localizer_->lookup(reason_ == NOT_SETTLED ? NOT_SETTLED_TEXT : NOT_SAVED_TEXT);
            left = true;
        } else if (reason_ == OUT_OF_TUNE && tuner_ != nullptr) {
            listFailures();
            left = right = true;
        }
    }
    // Set again after every change, since assigning to the string may have moved the buffer the
    // label points to.
    if (left) lv_label_set_text_static(leftLabel_, left_.c_str());
    if (right) lv_label_set_text_static(rightLabel_, right_.c_str());
    setShown(leftLabel_, left);
    setShown(rightLabel_, right);
}

}  // namespace ui
