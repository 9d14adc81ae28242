// Temperature compensation: which quick-tune points bracket a temperature, with what weight,
// and the offsets the pass then writes voice by voice.
#include <gtest/gtest.h>

#include <cmath>
#include <initializer_list>
#include <memory>
#include <vector>

#include "contracts/TuningData.h"

namespace {

std::unique_ptr<TuningData> withPoints(std::initializer_list<float> temperatures) {
    auto data = std::make_unique<TuningData>();
    for (float t : temperatures) {
        QuickTunePoint& p = data->quickTunePoints[static_cast<std::size_t>(data->quickTuneCount++)];
        p[0] = t;
        for (std::size_t i = 1; i < QUICK_TUNE_VALUES; ++i) p[i] = 100.0f + t;
    }
    return data;
}

TEST(TuningCompensation, ChoosesTheBracketingPointsAndWeight) {
    struct Case {
        std::vector<float> points;
        float celsius;
        int lower;
        int upper;
        float weight;
        int nextVoice;
    };
    const std::vector<Case> cases = {
        {{20, 40, 30}, 35, 2, 1, 0.5f, 0},  // nearest on each side, not the list order
        {{20, 40}, 20, 0, 1, 0.0f, 0},      // a point at the temperature counts as lower
        {{40, 50}, 25, 0, 0, 1.0f, 0},      // only points above: the nearest, weight 1
        {{10, 20}, 45, 1, 1, 0.0f, 0},      // only points below: the nearest, weight 0
        {{30, 30}, 30, 0, 0, 0.0f, 0},      // a tie keeps the earlier point
        {{}, 30, -1, -1, 0.0f, 8},          // no points: idle
        {{200}, 30, -1, -1, 0.0f, 8},       // nothing within 100 degrees: idle
    };
    for (const Case& c : cases) {
        auto data = std::make_unique<TuningData>();
        for (float t : c.points)
            data->quickTunePoints[static_cast<std::size_t>(data->quickTuneCount++)][0] = t;
        TuningCompensation comp;
        setTuningTemperature(comp, *data, c.celsius);
        EXPECT_EQ(comp.lowerIndex, c.lower) << c.celsius;
        EXPECT_EQ(comp.upperIndex, c.upper) << c.celsius;
        EXPECT_EQ(comp.nextVoice, c.nextVoice) << c.celsius;
        if (c.nextVoice == 0) {
            EXPECT_FLOAT_EQ(comp.weight, c.weight) << c.celsius;
        }
    }
}

TEST(TuningCompensation, RefreshesOneVoicePerStepAgainstTheReference) {
    auto data = withPoints({30, 20, 40});
    data->referenceIndex = 0;
    TuningCompensation comp;
    TuningOffsets offsets{};
    setTuningTemperature(comp, *data, 25.0f);  // halfway between 20 and 30
    updateTuningOffsets(comp, *data, offsets);
    const float expected = 17.31234f * std::log(130.0f / 125.0f);
    EXPECT_NEAR(offsets[0][0], expected, 1e-4f);
    EXPECT_NEAR(offsets[0][2], expected, 1e-4f);
    EXPECT_EQ(offsets[1][0], 0.0f);
    for (int i = 1; i < ENGINE_VOICES; ++i) updateTuningOffsets(comp, *data, offsets);
    EXPECT_NEAR(offsets[7][1], expected, 1e-4f);
    EXPECT_EQ(comp.nextVoice, 8);
    // Idle: further steps change nothing.
    offsets[7][1] = 1.0f;
    updateTuningOffsets(comp, *data, offsets);
    EXPECT_EQ(offsets[7][1], 1.0f);
}

TEST(TuningCompensation, UnmeasuredFrequenciesAndBadIndexesKeepTheLastOffsets) {
    auto data = withPoints({30, 20});
    data->quickTunePoints[1][1] = 0.0f;  // voice 0, oscillator 1 never measured
    TuningCompensation comp;
    TuningOffsets offsets{};
    offsets[0][0] = 0.5f;
    setTuningTemperature(comp, *data, 20.0f);
    updateTuningOffsets(comp, *data, offsets);
    EXPECT_EQ(offsets[0][0], 0.5f);
    EXPECT_TRUE(std::isfinite(offsets[0][1]));

    // A reference index the table does not hold (a damaged tuning file).
    data->referenceIndex = 57;
    offsets[1][0] = 0.25f;
    updateTuningOffsets(comp, *data, offsets);
    EXPECT_EQ(offsets[1][0], 0.25f);
    EXPECT_EQ(comp.nextVoice, 2);
}

}  // namespace
