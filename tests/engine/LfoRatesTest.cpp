/*
 * Checks the LFO arithmetic from the knob to the output: the rate in hertz, the value of each
 * waveform at a phase, the built-in user waves and the slower step used per timbre. The rate tests
 * need the lookup tables, which their fixture builds; the others set the fields of an LFO directly
 * and step it by hand. There lfoWaveOutput gives the value at the current phase and deals with a
 * pending restart or random draw, and advanceLfo then moves the phase on, so the two alternate in
 * that order. The timbre steps do both in one call. The random seed belongs to the caller and is
 * passed along.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "dsp/ChangeableLFO.h"
#include "dsp/LookupTables.h"
#include "engine/LfoRates.h"
#include "engine/LfoStep.h"
#include "engine/UserWaves.h"

namespace {

constexpr float TWO_PI = Orvo::BaseLFO::TWO_PI;

class LfoRates : public ::testing::Test {
  protected:
    // Runs once before the first test of this fixture. The free rate tests depend on it, as they
    // compare with rateTable directly.
    static void SetUpTestSuite() { buildLookupTables(); }
};

struct SyncCase {
    int syncType;
    float knob;
    float hz;  // at 120 bpm
};

// At 120 bpm a whole note of four beats lasts 2 s, hence 0.5 Hz. A division of 96 whole notes
// takes 192 s and one of 1/96 takes 2/96 s, or 48 Hz. The sync type selects the list of divisions
// and the knob the place in it, so the same knob position means different indices for types 0 and
// 1.
TEST_F(LfoRates, SynchronisedRateIsTempoOverTheKnobsDivision) {
    const SyncCase cases[] = {
        {0, 0.0f, 1.0f / 192.0f},   // 96 whole notes
        {0, 1.0f, 48.0f},           // 1/96
        {0, 0.5f, 0.5f},            // index 19: a whole note
        {1, 0.5f, 0.5f},            // index 6: a whole note
        {1, 1.0f, 32.0f},           // 1/64
        {2, 0.0f, 3.0f / 256.0f},   // 128/3
        {3, 0.25f, 1.0f / 24.0f},   // index 3: 12 whole notes
        {7, 0.3f, 0.5f},            // unknown sync type: a whole note
        {0, 1.5f, 48.0f},           // knobs past the end stay on the last division
        {1, -2.0f, 1.0f / 128.0f},  // and below the start on the first
        {0, std::numeric_limits<float>::quiet_NaN(), 1.0f / 192.0f},
    };
    for (const SyncCase& c : cases) {
        EXPECT_FLOAT_EQ(lfoRateHz(true, c.syncType, c.knob, 0.0f, 1000.0f, 120.0f), c.hz)
            << c.syncType << " " << c.knob;
    }
    // At 90 bpm the whole note lasts 2.667 s, which gives 0.375 Hz. Both limits are 0 here, so a
    // synchronised rate cannot be depending on them.
    EXPECT_FLOAT_EQ(lfoRateHz(true, 1, 0.5f, 0.0f, 0.0f, 90.0f), 0.375f);
}

TEST_F(LfoRates, FreeRateInterpolatesTheRateTableBetweenTheLimits) {
    // With equal limits the knob has no travel left, and the result is the table's value at that
    // position.
    EXPECT_FLOAT_EQ(lfoRateHz(false, 0, 0.3f, 1000.0f, 1000.0f, 120.0f), 1000.0f);
    EXPECT_FLOAT_EQ(lfoRateHz(false, 0, 0.0f, 0.0f, 1000.0f, 120.0f), 0.0f);
    // The knob moves linearly between the limits to a table position, here 500, and the table
    // bends it: the result is about 88 Hz and not 500.
    EXPECT_NEAR(lfoRateHz(false, 0, 0.5f, 0.0f, 1000.0f, 120.0f), 88.3883f, 1e-3f);
    // Position 194.5 lies between the two halves of the table.
    EXPECT_NEAR(lfoRateHz(false, 0, 0.5f, 194.0f, 195.0f, 120.0f),
                0.5f * rateTable[194] + 0.5f * rateTable[195], 1e-4f);
    // Limits and knobs outside their ranges never read outside the table.
    EXPECT_FLOAT_EQ(lfoRateHz(false, 0, 1.0f, 0.0f, 5000.0f, 120.0f), 1000.0f);
    // A knob of 2 would ask for position 2000 and a lower limit of -40 for a negative one; both
    // stay on the nearest end of the table.
    EXPECT_FLOAT_EQ(lfoRateHz(false, 0, 2.0f, 0.0f, 1000.0f, 120.0f), 1000.0f);
    EXPECT_FLOAT_EQ(lfoRateHz(false, 0, 0.0f, -40.0f, 1000.0f, 120.0f), 0.0f);
}

// The phase is written directly and never advanced, so each row is independent of the one before.
// The triangle starts at its lowest point and peaks at half a cycle, the falling saw drops over
// the full cycle, and the pulse changes sign between 3.0 and 3.2. SAW_UP is expected to read 0.
TEST(LfoWave, WaveformsAtTheirPhases) {
    Orvo::ChangeableLFO lfo(24000, 24);
    unsigned seed = 1;
    struct Case {
        int waveform;
        float phase;
        float out;
    };
    const Case cases[] = {
        {Orvo::BaseLFO::TRIANGLE, 0.0f, -1.0f},   {Orvo::BaseLFO::TRIANGLE, 3.1415925f, 1.0f},
        {Orvo::BaseLFO::TRIANGLE, TWO_PI, -1.0f}, {Orvo::BaseLFO::SAW_DOWN, 0.0f, 1.0f},
        {Orvo::BaseLFO::SAW_DOWN, TWO_PI, -1.0f}, {Orvo::BaseLFO::PULSE, 3.0f, 1.0f},
        {Orvo::BaseLFO::PULSE, 3.2f, -1.0f},      {Orvo::BaseLFO::PULSE, TWO_PI, -1.0f},
        {Orvo::BaseLFO::SAW_UP, 1.0f, 0.0f},
    };
    for (const Case& c : cases) {
        lfo.waveform_ = c.waveform;
        lfo.phase_ = c.phase;
        EXPECT_NEAR(lfoWaveOutput(lfo, seed), c.out, 1e-5f) << c.waveform << " " << c.phase;
    }
}

// At 1000 Hz and 24000 steps a second a cycle takes 24 steps, so 100 steps would be over four
// cycles. The accumulator must stop at exactly two pi instead of wrapping to 0, leaving the
// triangle at its end value of -1.
TEST(LfoWave, OneShotStopsAtTheEndOfItsCycle) {
    Orvo::ChangeableLFO lfo(24000, 24);
    unsigned seed = 1;
    lfo.rate_ = 1000.0f;
    lfo.oneShot_ = 1;
    lfo.waveform_ = Orvo::BaseLFO::TRIANGLE;
    for (int i = 0; i < 100; ++i) {
        lfoWaveOutput(lfo, seed);
        advanceLfo(lfo);
    }
    EXPECT_FLOAT_EQ(lfo.phaseAccumulator_, TWO_PI);
    EXPECT_NEAR(lfoWaveOutput(lfo, seed), -1.0f, 1e-5f);
}

TEST(LfoWave, RestartShowsFromTheNextStep) {
    Orvo::ChangeableLFO lfo(24000, 24);
    unsigned seed = 1;
    lfo.waveform_ = Orvo::BaseLFO::SAW_DOWN;
    lfo.phaseAccumulator_ = lfo.phase_ = 3.0f;
    lfo.resetRequest_ = 1;
    // The output that meets the restart request still belongs to the old phase of 3, while the
    // accumulator is already cleared by the same call.
    EXPECT_NEAR(lfoWaveOutput(lfo, seed), 1.0f - 3.0f / 3.1415927f, 1e-5f);
    EXPECT_FLOAT_EQ(lfo.phaseAccumulator_, 0.0f);
    // A rate of 0 makes the next step add nothing, so the phase that appears is exactly the
    // restarted 0 and the saw is at its top.
    lfo.rate_ = 0.0f;
    advanceLfo(lfo);
    EXPECT_FLOAT_EQ(lfoWaveOutput(lfo, seed), 1.0f);
}

TEST(LfoWave, RandomStepHoldsItsValueUntilTheNextCycle) {
    Orvo::ChangeableLFO lfo(24000, 24);
    unsigned seed = 7;
    lfo.waveform_ = Orvo::BaseLFO::SAMPLE_AND_HOLD;
    lfo.rate_ = 1000.0f;  // 24 steps a cycle
    const float first = lfoWaveOutput(lfo, seed);
    EXPECT_GE(first, -1.0f);
    EXPECT_LE(first, 1.0f);
    int steps = 0;
    // The loop runs until a step flags the next cycle, and each output before that must repeat the
    // first value. The limit of 30 ends it if the flag never comes.
    for (advanceLfo(lfo); lfo.newSample_ == 0 && steps < 30; advanceLfo(lfo)) {
        EXPECT_FLOAT_EQ(lfoWaveOutput(lfo, seed), first);
        ++steps;
    }
    // The step that wraps ends the loop without being counted, which leaves 23 of the 24; the
    // margin of one allows for rounding in the summed phase.
    EXPECT_NEAR(steps, 23, 1);  // one cycle of about 24 steps
    EXPECT_NE(lfoWaveOutput(lfo, seed), first);
}

TEST(UserWaves, PassThroughTheirSixteenthPoints) {
    struct Case {
        int wave;
        std::array<float, 16> points;
    };
    const Case cases[] = {
        {0,
         {0.00, 0.98, 0.05, 0.12, 0.31, 0.49, 1.00, -0.16, -1.00, -0.93, -0.90, -0.38, -0.31, -0.94,
          -0.47, -0.41}},
        {1,
         {1.00, 0.90, 0.51, -0.21, -0.93, -0.63, 0.82, 0.04, -0.41, -0.03, 1.00, 0.96, 0.31, 0.40,
          0.84, -0.70}},
        {2,
         {-0.98, -0.98, -0.98, -0.98, -0.98, -0.98, -0.90, -0.29, -0.69, -0.79, -0.64, -0.51, -0.97,
          -0.89, -0.83, -0.82}},
        {3,
         {0.00, 1.00, 0.00, -1.00, 0.00, -1.00, 0.00, 1.00, 0.00, 1.00, 0.00, 0.00, 0.00, 0.00,
          0.00, 0.00}},
        {4,
         {-0.22, 0.11, 0.80, 0.97, 0.99, 0.85, 0.61, 0.30, -0.04, -0.35, -0.64, -0.86, -0.99, -0.98,
          -0.83, -0.27}},
        {6,
         {0.00, -0.39, 0.00, -0.56, 0.00, 1.00, 0.00, -0.96, 0.00, 0.35, 0.00, 0.58, 0.00, -0.98,
          0.00, 0.95}},
        {7,
         {-0.28, 0.11, 0.83, 0.89, 0.96, 0.70, 0.51, 0.08, -0.02, -0.41, -0.53, -0.71, -0.96, -0.99,
          -0.81, -0.20}},
        {8,
         {0.00, 0.48, 0.92, 0.96, 0.49, -0.28, -0.69, -0.50, 0.00, 0.10, -0.46, -0.88, -0.41, 0.50,
          0.52, -0.06}},
        {9,
         {0.07, 0.82, 0.27, 0.38, 0.49, -0.12, 0.72, -0.56, 0.91, -0.85, 1.00, -0.98, 0.91, -0.99,
          0.59, -0.93}},
    };
    // The 16 points are spread evenly over the 256 samples, so point k is sample 16 * k and point
    // 5 is sample 80. The tolerance of 0.005 is half of the last decimal given. Waves 5 and 10 are
    // left to the formulas in the next test.
    for (const Case& c : cases) {
        const UserWave& wave = USER_WAVES[static_cast<std::size_t>(c.wave)];
        for (std::size_t k = 0; k < 16; ++k) {
            EXPECT_NEAR(wave[16 * k], c.points[k], 0.005f) << USER_WAVE_NAMES[c.wave] << " " << k;
        }
    }
    // This goes over every sample of every wave, because a curve drawn through points at 1 or -1
    // could overshoot between them.
    for (const UserWave& wave : USER_WAVES) {
        for (float v : wave) {
            EXPECT_GE(v, -1.0f);
            EXPECT_LE(v, 1.0f);
        }
    }
}

TEST(UserWaves, SineAndHalfSteppedSineFollowTheirFormulas) {
    const UserWave& sine = USER_WAVES[10];
    const UserWave& stepped = USER_WAVES[5];
    for (std::size_t j = 0; j < USER_WAVE_SIZE; ++j) {
        EXPECT_NEAR(sine[j], std::sin(TWO_PI * static_cast<float>(j) / 256.0f), 1e-6f);
        // The integer division makes the first half a staircase of eight steps from -1 to 0.75:
        // sample 40 is on step 2, at -0.5. The second half is half a cosine falling from 1 towards
        // -1.
        const float expected = j < 128
                                   ? -1.0f + 0.25f * static_cast<float>(j / 16)
                                   : std::cos(3.14159265f * static_cast<float>(j - 128) / 128.0f);
        EXPECT_NEAR(stepped[j], expected, 1e-6f) << j;
    }
    EXPECT_EQ(USER_WAVE_NAMES[5], "halfSteppedSine");
    // Index 42 yields the sine, and the pointer is to the table itself and not to a copy.
    EXPECT_EQ(userWave(42), USER_WAVES[10].data());
}

TEST(UserWaves, PhaseJustBelowTwoPiBlendsTheLastAndFirstSamples) {
    Orvo::ChangeableLFO lfo(24000, 24);
    unsigned seed = 1;
    lfo.waveform_ = Orvo::BaseLFO::TABLE;
    lfo.userWave_ = USER_WAVES[1].data();  // starts at 1, ends at some other value
    // This phase lies at sample 255.5, halfway between the last sample and the first. The second
    // neighbour has to wrap to index 0, as index 256 is past the end of the table.
    lfo.phase_ = TWO_PI * (255.5f / 256.0f);
    const float blend = 0.5f * USER_WAVES[1][255] + 0.5f * USER_WAVES[1][0];
    EXPECT_NEAR(lfoWaveOutput(lfo, seed), blend, 1e-3f);
}

TEST(TimbreLfoStep, FastLfosReportZeroAndKeepTheirPhase) {
    Orvo::ChangeableLFO lfo(1000, 1);
    unsigned seed = 1;
    lfo.rate_ = 30.0f;
    lfo.phaseAccumulator_ = lfo.phase_ = 1.0f;
    lfo.waveform_ = Orvo::BaseLFO::SAW_DOWN;
    // At phase 1 the saw itself would be at about 0.68, so the 0 comes from the rate of 30 Hz. The
    // phase must not move either, so that a slower rate later goes on from where the LFO stopped.
    EXPECT_FLOAT_EQ(stepTimbreLfo(lfo, seed), 0.0f);
    EXPECT_FLOAT_EQ(lfo.phaseAccumulator_, 1.0f);
    lfo.rate_ = 29.0f;
    EXPECT_NE(stepTimbreLfo(lfo, seed), 0.0f);
    // At 29 Hz the LFO runs again, and one step of a thousandth of a second adds 29 * 0.001 * two
    // pi, about 0.182.
    EXPECT_NEAR(lfo.phaseAccumulator_, 1.0f + 29.0f * 0.001f * TWO_PI, 1e-5f);

    Orvo::VariableWaveshapeLfoV9 pitch(1000, 1);
    pitch.rate_ = 40.0f;
    pitch.phaseAccumulator_ = 2.0f;
    EXPECT_FLOAT_EQ(stepTimbrePitchLfo(pitch), 0.0f);
    EXPECT_FLOAT_EQ(pitch.phaseAccumulator_, 2.0f);
}

// The shape is the part of the cycle spent rising, so 0.25 puts the peak 25 steps into the 100.
// Each call returns the value before it steps: the first shows step 0, the loop makes 24 more
// calls, and the next one shows step 25.
TEST(TimbreLfoStep, PitchLfoRunsASkewedTriangle) {
    Orvo::VariableWaveshapeLfoV9 lfo(1000, 1);
    lfo.rate_ = 10.0f;  // 100 steps a cycle
    lfo.shape_ = 0.25f;
    EXPECT_FLOAT_EQ(stepTimbrePitchLfo(lfo), -1.0f);  // the start of a cycle
    for (int i = 1; i < 25; ++i) stepTimbrePitchLfo(lfo);
    EXPECT_NEAR(stepTimbrePitchLfo(lfo), 1.0f, 1e-3f);  // the peak at a quarter
    for (int i = 26; i < 100; ++i) stepTimbrePitchLfo(lfo);
    EXPECT_NEAR(stepTimbrePitchLfo(lfo), -1.0f, 1e-3f);  // wrapped
}

// With shape 0 the rising part has no length, and a division by that length would give NaN or
// infinity. The 300 steps cover about three cycles, so the wrap is passed as well.
TEST(TimbreLfoStep, PitchLfoWithShapeZeroStaysANumber) {
    Orvo::VariableWaveshapeLfoV9 lfo(1000, 1);
    lfo.rate_ = 10.0f;
    lfo.shape_ = 0.0f;
    lfo.resetRequest_ = 1;
    const float first = stepTimbrePitchLfo(lfo);
    EXPECT_FLOAT_EQ(first, 1.0f);  // the falling ramp starts at its top
    for (int i = 0; i < 300; ++i) EXPECT_TRUE(std::isfinite(stepTimbrePitchLfo(lfo)));
}

// A cycle takes 50 steps at 20 Hz, so 60 steps run past its end. The resting value depends on the
// shape: a pure rising ramp stays at its top of 1, while the even triangle is expected to rest at
// 0.
TEST(TimbreLfoStep, OneShotPitchLfoEndsAtTwoPi) {
    for (const float shape : {0.5f, 1.0f}) {
        Orvo::VariableWaveshapeLfoV9 lfo(1000, 1);
        lfo.rate_ = 20.0f;
        lfo.shape_ = shape;
        lfo.oneShot_ = 1;
        for (int i = 0; i < 60; ++i) stepTimbrePitchLfo(lfo);
        EXPECT_FLOAT_EQ(lfo.phaseAccumulator_, TWO_PI);
        EXPECT_FLOAT_EQ(stepTimbrePitchLfo(lfo), shape == 1.0f ? 1.0f : 0.0f) << shape;
    }
}

}  // namespace
