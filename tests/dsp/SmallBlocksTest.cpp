// Limiter, slew generator, lag, bit crusher and the small records.
#include <gtest/gtest.h>

#include <array>
#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>

#include "dsp/BitCrusher.h"
#include "dsp/Glide.h"
#include "dsp/Lag.h"
#include "dsp/Limiter.h"
#include "dsp/SlewGen.h"
#include "dsp/Spf.h"

namespace {

// Drives the small signal blocks sample by sample and compares output and internal state with
// closed-form results. The blocks keep state between calls, so a test builds its own, sets fields
// directly and calls process a counted number of times. For blocks that know a sample rate, the
// call count stands for time: 24000 calls are one second. Tolerances are loose where a follower
// merely approaches its goal and exact where two code paths must agree.
TEST(Limiter, Defaults) {
    const Orvo::Limiter lim;
    EXPECT_EQ(lim.sampleRate_, 24000);
    EXPECT_EQ(lim.thresholdDb_, 0.0f);
    EXPECT_EQ(lim.makeupGain_, 1.0f);
    EXPECT_EQ(lim.enabled_, 1);
    // About 1 - 4.8e-5, which is 10^(-1/48000): a 90 % approach in two seconds at 24000 Hz.
    EXPECT_EQ(std::bit_cast<std::uint32_t>(lim.attackCoefficient_), 0x3F7FFCDBu);
    EXPECT_EQ(std::bit_cast<std::uint32_t>(lim.releaseCoefficient_), 0x3F7FFCDBu);
    // The delay's feedback limiters.
    const Orvo::Limiter feedback(-15.7f, 0.1f, 0.35f);
    // 0.1 s is 2400 samples and 10^(-1/2400) = 0.99904105; the 0.35 s release spans 8400 samples.
    EXPECT_NEAR(feedback.attackCoefficient_, 0.99904105f, 1e-7);
    EXPECT_NEAR(feedback.releaseCoefficient_, 0.99972592f, 1e-7);
}

TEST(Limiter, SilentSideChainLeavesTheSampleAlone) {
    Orvo::Limiter lim;
    EXPECT_FLOAT_EQ(lim.process(0.7f, 0.0f), 0.7f);
    // Silence has no finite decibel value, so the level stops at a floor of -96 dB.
    EXPECT_FLOAT_EQ(lim.levelDb_, -96.0f);
    EXPECT_FLOAT_EQ(lim.gainReductionDb_, 0.0f);
}

struct SettleCase {
    float thresholdDb;
    float sideChain;
    float expectedGain;
};

TEST(Limiter, SteadyLevelSettlesAtTheThreshold) {
    const SettleCase cases[] = {
        {0.0f, 2.0f, 0.5f},      // 6.02 dB over: halved
        {0.0f, 0.5f, 1.0f},      // below the threshold: untouched
        {-6.0206f, 1.0f, 0.5f},  // threshold at half scale
        {-15.7f, 0.5f, std::pow(10.0f, -15.7f / 20.0f) / 0.5f},
    };
    for (const SettleCase& c : cases) {
        Orvo::Limiter lim(c.thresholdDb, 0.05f, 0.05f);
        float out = 0.0f;
        // Two seconds are forty attack times, so the last output shows the steady gain: threshold
        // over level, about 0.164 / 0.5 = 0.328 in the last row.
        for (int i = 0; i < 48000; ++i) out = lim.process(1.0f, c.sideChain);
        EXPECT_NEAR(out, c.expectedGain, 2e-3) << c.thresholdDb << " " << c.sideChain;
    }
    // With the default two-second follower the same settling takes longer but gets there.
    Orvo::Limiter slow;
    float out = 0.0f;
    // The side chain is negative, yet the gain still halves, because the level follows the
    // magnitude.
    for (int i = 0; i < 24000 * 20; ++i) out = slow.process(1.0f, -2.0f);
    EXPECT_NEAR(out, 0.5f, 1e-3);
}

TEST(Limiter, FollowerRisesWithAttackAndFallsWithRelease) {
    // Each coefficient closes 90 % of the distance in its own time: 10 ms up, 1 s down.
    Orvo::Limiter lim(0.0f, 0.01f, 1.0f);
    for (int i = 0; i < 240; ++i) lim.process(1.0f, 1.0f);
    EXPECT_NEAR(lim.envelope_, 0.9f, 1e-3);
    // The release numbers below assume a start from 1.0, hence the ASSERT.
    for (int i = 0; i < 24000; ++i) lim.process(1.0f, 1.0f);
    ASSERT_NEAR(lim.envelope_, 1.0f, 1e-4);
    for (int i = 0; i < 240; ++i) lim.process(1.0f, 0.0f);
    EXPECT_NEAR(lim.envelope_, std::pow(10.0f, -240.0f / 24000.0f), 1e-3);
    // Starts at 240 to count the samples already released; 24000 in total is one release time and
    // leaves a tenth.
    for (int i = 240; i < 24000; ++i) lim.process(1.0f, 0.0f);
    EXPECT_NEAR(lim.envelope_, 0.1f, 1e-3);
}

TEST(Limiter, MakeupDisableAndNaN) {
    Orvo::Limiter lim;
    lim.makeupGain_ = 2.0f;
    EXPECT_FLOAT_EQ(lim.process(0.25f, 0.0f), 0.5f);
    lim.enabled_ = 0;
    // Disabling skips the makeup gain as well, which is still 2 here.
    EXPECT_FLOAT_EQ(lim.process(0.25f, 10.0f), 0.25f);
    lim.enabled_ = 1;
    lim.makeupGain_ = 1.0f;
    EXPECT_FLOAT_EQ(lim.process(0.25f, NAN), 0.25f);
    // The envelope feeds its own next value, so a stored NaN would spoil later samples.
    EXPECT_FALSE(std::isnan(lim.envelope_));
}

struct SlewCase {
    float value;
    float target;
    float step;
    float expected;
};

TEST(SlewGen, MovesAtMostOneStep) {
    const SlewCase cases[] = {
        {0.0f, 1.0f, 0.25f, 0.25f},   {0.0f, -1.0f, 0.25f, -0.25f}, {0.9f, 1.0f, 0.25f, 1.0f},
        {0.5f, 0.5f, 0.25f, 0.5f},    {0.3f, 1.0f, 0.0f, 0.3f},  // a zero step freezes the value
        {0.9f, 5.0f, 0.25f, 1.0f},                               // never leaves -1..1
        {-0.9f, -5.0f, 0.25f, -1.0f},
    };
    for (const SlewCase& c : cases) {
        V9Util::SlewGen s;
        s.value_ = c.value;
        s.target_ = c.target;
        s.step_ = c.step;
        EXPECT_FLOAT_EQ(s.process(), c.expected) << c.value << " -> " << c.target;
    }
    V9Util::SlewGen fade;
    fade.value_ = 1.0f;
    fade.step_ = 0.02084f;
    int frames = 0;
    // 47 steps leave about 0.0205 and the 48th lands on 0; the bound of 100 ends the loop should
    // the value stop falling.
    while (fade.value_ > 0.0f && frames < 100) {
        fade.process();
        ++frames;
    }
    EXPECT_EQ(frames, 48);  // a voice fade from 1 to 0
}

TEST(SlewGen, BlockIsOneUpdatePerValue) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    // Settled (outside -1..1 too, which an update leaves alone), moving, arriving part-way,
    // clamped, and a NaN target.
    const SlewCase cases[] = {
        {0.5f, 0.5f, 0.02f, 0},  {3.0f, 3.0f, 0.02f, 0}, {0.0f, 1.0f, 0.02f, 0},
        {0.9f, 0.95f, 0.02f, 0}, {2.0f, 5.0f, 0.1f, 0},  {0.2f, nan, 0.02f, 0},
    };
    for (const SlewCase& c : cases) {
        V9Util::SlewGen block;
        block.value_ = c.value;
        block.target_ = c.target;
        block.step_ = c.step;
        // Copied before the block runs, so both start from the same state.
        V9Util::SlewGen single = block;
        std::array<float, 24> out{};
        block.processBlock(out.data(), 24);
        for (float v : out) {
            const float expected = single.process();
            // NaN never equals itself and needs its own clause.
            EXPECT_TRUE(v == expected || (std::isnan(v) && std::isnan(expected)))
                << c.value << " -> " << c.target << ": " << v << " against " << expected;
        }
        EXPECT_TRUE(block.value_ == single.value_ ||
                    (std::isnan(block.value_) && std::isnan(single.value_)));
    }
}

TEST(Lag, CoefficientAndSettling) {
    Orvo::Lag lag(24000);
    EXPECT_FLOAT_EQ(lag.time_, 0.1f);
    // 0.001^(1/2400), with 2400 samples in 0.1 s.
    EXPECT_NEAR(lag.coefficient_, 0.9971259f, 1e-7);
    lag.target_ = 1000.0f;
    for (int i = 0; i < 2400; ++i) lag.process();
    // A thousandth of the distance remains after the lag's time.
    EXPECT_NEAR(1000.0f - lag.state_, 1.0f, 0.02f);
    Orvo::Lag instant(24000, 0.0f);
    EXPECT_FLOAT_EQ(instant.process(3.0f), 3.0f);
}

struct CrushCase {
    int levels;
    float in;
    float expected;
};

// The grid counts levels_ steps per unit up from -1: with 4 levels, -0.9 becomes 0.1 * 4 = 0.4,
// rounds to 0 and gives -1.
TEST(BitCrusher, QuantisesOntoLevelSteps) {
    const CrushCase cases[] = {
        {65535, 0.0f, 0.0f},   {65535, 1.0f, 1.0f},
        {65535, -1.0f, -1.0f}, {4095, 0.1f, std::round(1.1f * 4095.0f) / 4095.0f - 1.0f},
        {4, -0.875f, -0.75f},  // exactly half a step: rounds away from zero
        {4, -0.9f, -1.0f},
    };
    for (const CrushCase& c : cases) {
        Orvo::BitCrusher b;
        b.levels_ = c.levels;
        EXPECT_NEAR(b.quantise(c.in), c.expected, 1e-6) << c.levels << " " << c.in;
        // Repeating the input repeats the result, so the order in which the two arguments are
        // evaluated does not matter.
        EXPECT_EQ(b.quantised_, b.quantise(c.in));
    }
    const Orvo::BitCrusher dflt;
    EXPECT_EQ(dflt.bits_, 16.0f);
    EXPECT_EQ(dflt.levels_, 65535);
}

TEST(SmallRecords, SpfAndGlideDefaults) {
    Orvo::Spf spf(0.3f);
    EXPECT_FLOAT_EQ(spf.process(1.0f), 0.3f);
    EXPECT_FLOAT_EQ(spf.process(1.0f), 0.51f);
    const Orvo::Glide glide;
    EXPECT_EQ(glide.sampleRate_, 24000.0f);
    EXPECT_EQ(glide.scale_, 12.0f);
    EXPECT_FLOAT_EQ(glide.samplePeriod_, 1.0f / 24000.0f);
    EXPECT_EQ(glide.type_, Orvo::Glide::CONSTANT_RATE);
}

}  // namespace
