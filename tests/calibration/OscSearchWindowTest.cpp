// The oscillator search window: its steps of apply and measure, the twenty in-tolerance
// readings it averages, the range ends and repeated readings.
#include <gtest/gtest.h>

#include <atomic>

#include "calibration/OscSearchWindow.h"

namespace {

constexpr float TARGET = 440.0f;

TEST(OscSearchWindow, ResetOrdersTheRangeAndStartsInTheMiddle) {
    float control{0.7f};
    V9OscSearchWindow w(3, 1, control);
    EXPECT_EQ(w.maximum_, -1.0f);
    w.reset(1.0f, -1.0f, TARGET, 0.5f);
    EXPECT_EQ(w.minimum_, -1.0f);
    EXPECT_EQ(w.maximum_, 1.0f);
    EXPECT_EQ(w.value_, 0.0f);
    EXPECT_EQ(w.state_, 0);
    EXPECT_FALSE(w.done_);
}

TEST(OscSearchWindow, AppliesThenMeasuresAndAveragesTwentyHitsOnTarget) {
    float control{0.7f};
    V9OscSearchWindow w(0, 0, control);
    w.reset(-1.0f, 1.0f, TARGET, 0.5f);
    w.setValue(0.25f);
    w.update(100.0f);  // idle -> apply
    EXPECT_EQ(w.state_, 1);
    EXPECT_EQ(control, 0.7f);
    w.update(101.0f);  // writes the value
    EXPECT_EQ(w.state_, 2);
    EXPECT_EQ(control, 0.25f);
    // Readings alternate a hair around the target, within 0.5 cents.
    for (int i = 0; i < 19; ++i) {
        w.update(i % 2 ? TARGET : TARGET * 1.0001f);
        ASSERT_FALSE(w.done_) << i;
    }
    w.update(TARGET * 1.0002f);
    EXPECT_TRUE(w.done_);
    EXPECT_EQ(w.hits_, 20);
    EXPECT_FLOAT_EQ(w.resultValue_, 0.25f);
    EXPECT_NEAR(w.resultFrequency_, TARGET, 0.05f);
    EXPECT_EQ(w.state_, 0);
}

TEST(OscSearchWindow, CorrectsTowardsTheTargetAndStopsAtTheRangeEnds) {
    struct Case {
        float start;
        float reading;
        float expectedValue;
        bool done;
    };
    // One measurement: the correction is the error in cents times 8.333333e-5.
    const float e = V9OscSearchWindow::centsError(400.0f, TARGET);
    const Case cases[] = {
        {0.0f, 400.0f, -e * 8.333333e-05f, false},
        {0.9f, 20.0f, 1.0f, true},       // far too low: the correction passes 1, ends at 1
        {-0.9f, 12000.0f, -1.0f, true},  // far too high: ends at -1
    };
    for (const Case& c : cases) {
        float control{0.0f};
        V9OscSearchWindow w(0, 2, control);
        w.reset(-1.0f, 1.0f, TARGET, 2.0f);
        w.setValue(c.start);
        w.update(1.0f);
        w.update(2.0f);
        w.update(c.reading);
        EXPECT_FLOAT_EQ(w.value_, c.expectedValue) << c.reading;
        EXPECT_EQ(w.done_, c.done) << c.reading;
        if (c.done) {
            EXPECT_EQ(w.resultValue_, c.expectedValue);
            EXPECT_EQ(w.resultFrequency_, c.reading);
        } else {
            EXPECT_EQ(w.state_, 1);  // the next new reading applies the corrected value
        }
    }
}

TEST(OscSearchWindow, ARepeatedReadingChangesNothing) {
    float control{0.0f};
    V9OscSearchWindow w(0, 0, control);
    w.reset(-1.0f, 1.0f, TARGET, 0.5f);
    w.update(300.0f);
    w.update(310.0f);
    w.update(320.0f);
    const float value = w.value_;
    const int state = w.state_;
    w.update(320.0f);
    EXPECT_EQ(w.value_, value);
    EXPECT_EQ(w.state_, state);
    EXPECT_EQ(w.lastMeasuredFrequency_, 320.0f);
}

}  // namespace
