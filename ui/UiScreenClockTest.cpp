/*
 * Runs the whole loopback measurement inside onShow and turns its verdict into a result line and
 * an optional detail line. onShow stores the verdict as a number in result_, and redraw picks the
 * texts by that number, so the store has to come before the redraw. The engine is in Test mode
 * while it measures and is set to Normal afterwards, whatever the verdict.
 */
#include "ui/UiScreenClockTest.h"

#include <chrono>
#include <cstdio>

#include "calibration/ClockLoopback.h"
#include "engine/PylonSoundengine.h"
#include "platform/Clock.h"
#include "ui/UiProgressBar.h"
#include "ui/UiStyleManager.h"
#include "ui/text/Localizer.h"

namespace ui {
namespace {

constexpr int TITLE = 918;  // "CLOCK TEST"
constexpr int RUNNING_TEXT = 914;
constexpr int SUCCESS = 1036;
constexpr int FAILURE = 1035;
constexpr int NOT_PLUGGED_IN_TEXT = 1037;
constexpr int WRONG_FREQUENCY_TEXT = 1038;

void say(const char* text) {
    std::printf("%s", text);
    // Flushed at once so that a message appears before the wait that may follow it, even when
    // stdout is buffered.
    std::fflush(stdout);
}

lv_obj_t* makeLine(UiStyleManager* styles, lv_obj_t* parent, int y) {
    lv_obj_t* label = lv_label_create(parent);
    styles->addStyle(label, 2);
    lv_obj_set_style_text_align(label, LV_TEXT_ALIGN_CENTER, 0);
    lv_obj_align(label, LV_ALIGN_TOP_MID, 0, y);
    // A new LVGL label carries placeholder text, so it is emptied until redraw fills it.
    lv_label_set_text_static(label, "");
    return label;
}

}  // namespace

UiScreenClockTest::UiScreenClockTest(const ui_screen_construction_args_t& args)
    : UiScreenBase(args), frame_(localizer_, styleManager_, screenObject_) {
    resultLabel_ = makeLine(styleManager_, screenObject_, 19);
    detailLabel_ = makeLine(styleManager_, screenObject_, 26);
}

bool UiScreenClockTest::detailShown() const {
    return !lv_obj_has_flag(detailLabel_, LV_OBJ_FLAG_HIDDEN);
}

void UiScreenClockTest::onShow() {
    result_.store(RUNNING);
    // Without an engine the result stays RUNNING and the run is not counted.
    if (engine_ == nullptr) return;
    if (engine_->voiceMode() != VoiceModes::Test) engine_->setVoiceMode(VoiceModes::Test);
    engine_->resetTestState();
    say("Setting up for clock-loopback test...\n");
    engine_->startClockLoopback(calibration::CLOCK_LOOPBACK_HZ);
    platform::sleepFor(std::chrono::seconds(1));
    const auto verdict =
        calibration::judgeClockLoopback(engine_->clockInPeriodCount(), engine_->clockDetectVolts());
    // The verdict's number is stored unchanged, so ClockLoopback and Result have to number their
    // outcomes alike.
    result_.store(static_cast<int>(verdict));
    say(verdict == calibration::ClockLoopback::Pass ? "\nclock-loopback: pass\n"
                                                    : "\nclock-loopback: fail\n");
    redraw();
    engine_->resetTestState();
    say("Exiting test mode...\n");
    engine_->setVoiceMode(VoiceModes::Normal);
    // Counted last, so a thread that sees runs() grow finds the result already stored.
    runs_.fetch_add(1);
}

void UiScreenClockTest::redraw() {
    if (localizer_ == nullptr) return;
    lv_label_set_text_static(frame_.titleLabel(), localizer_->lookup(TITLE));
    // Indexed by result_, so the rows follow the order of Result: 3 (NOT_PLUGGED_IN) picks FAILURE
    // with NOT_PLUGGED_IN_TEXT, while 0 and 1 hide the detail line.
    static constexpr struct {
        int result;
        int detail;  // 0: hidden
    } LINES[] = {{RUNNING_TEXT, 0},
                 {SUCCESS, 0},
                 {FAILURE, WRONG_FREQUENCY_TEXT},
                 {FAILURE, NOT_PLUGGED_IN_TEXT}};
    const auto& lines = LINES[result_.load()];
    lv_label_set_text_static(resultLabel_, localizer_->lookup(lines.result));
    lv_label_set_text_static(detailLabel_,
                             lines.detail != 0 ? localizer_->lookup(lines.detail) : "");
    setShown(detailLabel_, lines.detail != 0);
}

}  // namespace ui
