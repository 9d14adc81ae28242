// The boot-status picture: bars from the progress values, the spinner's steps, the done glyph,
// and the screen pixel for pixel at several stages of start-up.
#include "ui/UiScreenBootStatus.h"

#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <string>

#include "platform/Clock.h"
#include "platform/Framebuffer.h"
#include "tests/support/ReferenceImage.h"
#include "ui/PylonUiMain.h"
#include "ui/UiDisplay.h"

namespace {

// Feeds the boot-status screen by hand: a test writes the engine fraction and the load counters
// into a UiBootProgress, updates the screen and reads the bars, the spinner or the framebuffer.
// The screen gets the progress object when it is built and sees later changes to it, and the
// counters are reached through pointers to atomics owned by the test. Time comes from a clock that
// moves only when advanced, so the pictures do not depend on the host's speed.
class UiBootStatusTest : public ::testing::Test {
  protected:
    void SetUp() override {
        ui::initDisplay();
        styles_.initStyles();
        const ui::ui_screen_construction_args_t args{nullptr, &styles_, nullptr, nullptr, nullptr};
        screen_ = std::make_unique<ui::UiScreenBootStatus>(args, progress_);
        lv_scr_load(screen_->screenObject());
    }
    // Another screen is loaded before this one is destroyed, since LVGL must not be left with a
    // deleted object as its active screen.
    void TearDown() override {
        lv_scr_load(lv_obj_create(nullptr));
        screen_.reset();
    }
    // Updates and lets the bars' animations run out on the virtual clock.
    void settle() {
        screen_->update();
        // Forty steps of 33 ms make 1320 ms of virtual time. The timer handler runs after each
        // step so that the animations advance with the clock.
        for (int i = 0; i < 40; ++i) {
            clock_.advance(std::chrono::milliseconds(33));
            lv_timer_handler();
        }
        ui::refreshDisplayNow();
    }

    platform::VirtualClock clock_{platform::VirtualClock::Mode::Manual};
    ui::UiStyleManager styles_;
    ui::UiBootProgress progress_;
    std::unique_ptr<ui::UiScreenBootStatus> screen_;
};

TEST_F(UiBootStatusTest, BarsFollowTheProgressAndACounterOf256FillsABar) {
    progress_.engine = 0.35f;
    std::array<std::atomic<int>, 3> counters{};
    progress_.patchLoad = {&counters[0], &counters[1]};
    // Only the first sequence counter is connected. The bar of the other one, bar 4, is expected
    // to stay at 0.
    progress_.sequenceLoad[0] = &counters[2];
    counters[0] = 256;
    counters[1] = 128;
    counters[2] = 1000;  // clamped to the bar's range
    settle();
    EXPECT_EQ(lv_bar_get_value(screen_->bar(0)), 35);
    EXPECT_EQ(lv_bar_get_value(screen_->bar(1)), 100);
    EXPECT_EQ(lv_bar_get_value(screen_->bar(2)), 50);
    EXPECT_EQ(lv_bar_get_value(screen_->bar(3)), 100);
    EXPECT_EQ(lv_bar_get_value(screen_->bar(4)), 0);
    // 255 * 100 / 256 is 99.6 and is cut to 99, so a bar shows 100 only when its counter has
    // really reached 256.
    EXPECT_EQ(ui::UiScreenBootStatus::counterPercent(255), 99);
}

TEST_F(UiBootStatusTest, SpinnerStepsEverySeventhUpdateAndTheDoneGlyphReplacesIt) {
    const std::string expected[] = {"-", "\\", "|", "/", "-"};
    // The text is read before each update, so a glyph is seen seven times and the seventh update
    // moves it on. Five rounds cover the four glyphs and the return to "-".
    for (int step = 0; step < 5; ++step) {
        for (int call = 0; call < 7; ++call) {
            EXPECT_EQ(screen_->spinnerText(), expected[step]) << step << " " << call;
            screen_->update();
        }
    }
    EXPECT_FALSE(screen_->doneShown());
    screen_->onHide();
    EXPECT_TRUE(screen_->doneShown());
    EXPECT_STREQ(screen_->spinnerText(), "");
}

TEST_F(UiBootStatusTest, PictureAtStagesOfStartUp) {
    struct Stage {
        const char* name;
        float engine;
        int patches;
        int sequences;
        bool done;
    };
    // The stages run in turn on one screen. The done stage has to come last, because nothing here
    // takes the done glyph away again. The second counter of each pair runs at half the first, so
    // the patch bars of the middle stage stand at 50 and 25.
    const Stage stages[] = {{"boot_status_start", 0.0f, 0, 0, false},
                            {"boot_status_half", 0.475f, 128, 64, false},
                            {"boot_status_done", 1.0f, 256, 256, true}};
    std::array<std::atomic<int>, 4> counters{};
    progress_.patchLoad = {&counters[0], &counters[1]};
    progress_.sequenceLoad = {&counters[2], &counters[3]};
    for (const Stage& s : stages) {
        progress_.engine = s.engine;
        counters[0] = s.patches;
        counters[1] = s.patches / 2;
        counters[2] = s.sequences;
        counters[3] = s.sequences / 2;
        if (s.done) screen_->onHide();
        settle();
        EXPECT_TRUE(
            testsupport::matchesReference(platform::framebuffer(), std::string("ui/") + s.name));
    }
}

}  // namespace
