// LFO shapes, phase stepping, reset, one-shot and sample-and-hold.
#include <gtest/gtest.h>

#include <array>
#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>
#include <numbers>
#include <set>
#include <string>
#include <vector>

#include "dsp/ChangeableLFO.h"
#include "dsp/LFO.h"
#include "dsp/VariableWaveshapeLfoV9.h"

namespace {

constexpr float PI = std::numbers::pi_v<float>;
constexpr float TWO_PI = 2.0f * PI;

// Output of one process() call at accumulator a (offset 0) for the given waveform.
template <typename L>
float outputAt(L& lfo, int waveform, float a, float width = 0.5f) {
    lfo.waveform_ = waveform;
    lfo.phaseAccumulator_ = a;
    lfo.pulseWidth_ = width;
    // With a rate of 0 the accumulator does not move, so the call leaves it at a.
    lfo.rate_ = 0.0f;
    return lfo.process();
}

// One phase with two expected values, because the two classes number their shapes differently:
// waveform 2 at a quarter cycle gives 0 from ChangeableLFO but -0.5 from LFO. The numbers 9 and -1
// match no shape and must give 0.
struct ShapeCase {
    int waveform;
    float phase;
    float changeable;  // Orvo::ChangeableLFO
    float fixed;       // Orvo::LFO
};

TEST(LfoShapes, WaveformTable) {
    const ShapeCase cases[] = {
        {0, 0.0f, -1.0f, -1.0f},      {0, PI / 2, 0.0f, 0.0f},     {0, PI, 1.0f, 1.0f},
        {0, 1.5f * PI, 0.0f, 0.0f},   {1, 0.0f, 1.0f, 1.0f},       {1, PI, 0.0f, 0.0f},
        {1, 1.5f * PI, -0.5f, -0.5f}, {2, 0.5f * PI, 0.0f, -0.5f}, {3, 0.5f * PI, 0.0f, 1.0f},
        {3, 1.5f * PI, 0.0f, -1.0f},  {4, 0.9f * PI, 1.0f, 1.0f},  {4, 1.1f * PI, -1.0f, -1.0f},
        {9, 1.0f, 0.0f, 0.0f},        {-1, 1.0f, 0.0f, 0.0f},
    };
    for (const ShapeCase& c : cases) {
        Orvo::ChangeableLFO changeable(24000, 24);
        Orvo::LFO fixed(1.0f, 1.0f);
        EXPECT_NEAR(outputAt(changeable, c.waveform, c.phase), c.changeable, 1e-5)
            << "changeable waveform " << c.waveform << " at " << c.phase;
        EXPECT_NEAR(outputAt(fixed, c.waveform, c.phase), c.fixed, 1e-5)
            << "fixed waveform " << c.waveform << " at " << c.phase;
    }
}

TEST(LfoShapes, PulseWidthAndAmplitude) {
    Orvo::ChangeableLFO lfo(24000, 24);
    // With a width of 0.25 the pulse is high for the first quarter of the cycle: 0.2 of a cycle
    // still gives 1, 0.3 already gives -1.
    EXPECT_EQ(outputAt(lfo, 4, 0.2f * TWO_PI, 0.25f), 1.0f);
    EXPECT_EQ(outputAt(lfo, 4, 0.3f * TWO_PI, 0.25f), -1.0f);
    Orvo::LFO half(1.0f, 0.5f);
    EXPECT_FLOAT_EQ(outputAt(half, 0, PI), 0.5f);
}

TEST(LfoShapes, TableLookupInterpolates) {
    std::array<float, 256> table{};
    // Entry i holds i / 256, so a correct lookup at a fractional index returns that index over
    // 256. The exception is past entry 255, where the blend runs back to entry 0: halfway gives
    // 0.5 * 255 / 256 = 0.498.
    for (int i = 0; i < 256; ++i) table[i] = static_cast<float>(i) / 256.0f;
    Orvo::ChangeableLFO lfo(24000, 24);
    lfo.userWave_ = table.data();
    // Index 10.5 -> halfway between entries 10 and 11.
    EXPECT_NEAR(outputAt(lfo, 8, 10.5f * TWO_PI / 256.0f), 10.5f / 256.0f, 1e-5);
    // The last entry wraps to the first.
    EXPECT_NEAR(outputAt(lfo, 8, 255.5f * TWO_PI / 256.0f), 0.5f * (255.0f / 256.0f), 1e-4);
    // The changeable LFO reads the table with the offset, the fixed one without.
    lfo.phaseOffset_ = 64.0f * TWO_PI / 256.0f;
    // An offset of 64 entries moves accumulator 0 to entry 64, which holds 64 / 256 = 0.25.
    EXPECT_NEAR(outputAt(lfo, 8, 0.0f), 0.25f, 1e-5);
    Orvo::LFO fixed(1.0f, 1.0f);
    fixed.userWave_ = table.data();
    fixed.phaseOffset_ = 64.0f * TWO_PI / 256.0f;
    EXPECT_NEAR(outputAt(fixed, 5, 0.0f), 0.0f, 1e-5);
    EXPECT_NEAR(outputAt(fixed, 7, 32.0f * TWO_PI / 256.0f), 0.125f, 1e-5);
    // Without a table the wave is silent rather than a crash.
    Orvo::ChangeableLFO bare(24000, 24);
    EXPECT_EQ(outputAt(bare, 8, 1.0f), 0.0f);
}

TEST(LfoPhase, ConstructionAndStepping) {
    Orvo::ChangeableLFO lfo(24000, 24);
    EXPECT_FLOAT_EQ(lfo.rate_, 440.0f);
    EXPECT_FLOAT_EQ(lfo.pulseWidth_, 0.5f);
    EXPECT_FLOAT_EQ(lfo.increment_, 1.0f / 24000.0f);
    EXPECT_EQ(lfo.blockSize_, 24);
    EXPECT_EQ(lfo.newSample_, 1);
    EXPECT_EQ(lfo.userWave_, nullptr);
    EXPECT_EQ(lfo.waveform_, 0);

    lfo.rate_ = 1000.0f;                    // 1/24 of a cycle per sample
    EXPECT_FLOAT_EQ(lfo.process(), -1.0f);  // output first, then advance
    EXPECT_NEAR(lfo.phaseAccumulator_, TWO_PI / 24.0f, 1e-6);
    for (int i = 1; i < 12; ++i) lfo.process();
    EXPECT_NEAR(lfo.process(), 1.0f, 1e-4);  // half a cycle in: the triangle's top
    // Cleared by hand so that the 1 found below can only come from the wrap. The loop brings the
    // total to 25 calls, one whole cycle plus one step, so the accumulator should end at 1/24 of a
    // cycle again.
    lfo.newSample_ = 0;
    for (int i = 13; i < 25; ++i) lfo.process();
    // Wrapped once, at the end of the cycle (step 24 or, by rounding, 25).
    EXPECT_NEAR(lfo.phaseAccumulator_, TWO_PI / 24.0f, 1e-4);
    EXPECT_EQ(lfo.newSample_, 1);
}

TEST(LfoPhase, OffsetWrapsOnTheSum) {
    Orvo::ChangeableLFO lfo(1000, 1);
    lfo.rate_ = 100.0f;
    lfo.phaseOffset_ = PI;
    for (int i = 0; i < 1000; ++i) {
        lfo.process();
        ASSERT_GE(lfo.phase_, 0.0f);
        ASSERT_LT(lfo.phase_, TWO_PI);
        // The wrap is decided on accumulator plus offset, and it is the accumulator that is pulled
        // back. With an offset of PI it therefore runs from about -PI to PI, not from 0 to 2 pi.
        EXPECT_NEAR(lfo.phase_, lfo.phaseAccumulator_ + lfo.phaseOffset_, 1e-6);
    }
}

TEST(LfoPhase, ResetRequestRestartsTheCycle) {
    Orvo::ChangeableLFO lfo(24000, 24);
    lfo.rate_ = 300.0f;
    // 30 steps of 1/80 cycle reach 0.375 of the cycle, where the triangle stands at 0.5. An output
    // of -1 next can only come from the restart, so the request must be served before the output
    // is computed.
    for (int i = 0; i < 30; ++i) lfo.process();
    lfo.newSample_ = 0;
    lfo.resetRequest_ = 1;
    EXPECT_FLOAT_EQ(lfo.process(), -1.0f);
    EXPECT_EQ(lfo.resetRequest_, 0);
    EXPECT_EQ(lfo.newSample_, 1);
}

TEST(LfoPhase, OneShotHoldsAtTheEnd) {
    Orvo::ChangeableLFO lfo(1000, 1);
    lfo.rate_ = 100.0f;
    lfo.oneShot_ = 1;
    lfo.waveform_ = 1;  // saw down: -1 at the end of the cycle
    // Ten steps make a cycle, so 50 calls run far past its end. The accumulator must stay at 2 pi
    // instead of wrapping to 0, where the falling saw would jump back to 1.
    for (int i = 0; i < 50; ++i) lfo.process();
    EXPECT_FLOAT_EQ(lfo.phaseAccumulator_, TWO_PI);
    EXPECT_NEAR(lfo.process(), -1.0f, 1e-6);
    EXPECT_FLOAT_EQ(lfo.phaseAccumulator_, TWO_PI);
}

TEST(LfoRandom, SampleAndHoldChangesOncePerCycle) {
    for (int kind = 0; kind < 2; ++kind) {
        Orvo::ChangeableLFO changeable(1000, 1);
        Orvo::LFO fixed(10.0f, 1.0f, 1000, 1, Orvo::BaseLFO::SAMPLE_AND_HOLD);
        // The cast gives the conditional a common type; with two different derived classes it
        // would not compile.
        Orvo::BaseLFO& lfo = kind == 0 ? static_cast<Orvo::BaseLFO&>(changeable) : fixed;
        lfo.waveform_ = Orvo::BaseLFO::SAMPLE_AND_HOLD;
        lfo.rate_ = 10.0f;  // 100 steps per cycle
        std::set<float> values;
        float previous = lfo.process();
        values.insert(previous);
        int changes = 0;
        int lastChange = 0;
        for (int i = 1; i < 1000; ++i) {
            const float v = lfo.process();
            ASSERT_GE(v, -1.0f);
            ASSERT_LT(v, 1.0f);
            if (v != previous) {
                ++changes;
                // Float rounding can move a wrap by one step, so a gap of 99 passes although a
                // cycle has 100 steps.
                EXPECT_GE(i - lastChange, 99) << "changed inside a cycle at " << i;
                lastChange = i;
            }
            previous = v;
            values.insert(v);
        }
        // 1000 steps span ten cycles, so about nine new values follow the first. The same value
        // drawn twice in a row does not count as a change, and the limit of 8 leaves room for
        // that.
        EXPECT_GE(changes, 8) << kind;
        EXPECT_GE(values.size(), 9u) << kind;
    }
}

TEST(LfoRandom, SeedMakesTheSequenceRepeatable) {
    Orvo::ChangeableLFO a(1000, 1);
    Orvo::ChangeableLFO b(1000, 1);
    for (Orvo::ChangeableLFO* l : {&a, &b}) {
        l->waveform_ = Orvo::BaseLFO::SAMPLE_AND_HOLD;
        l->rate_ = 500.0f;
        // At 500 Hz and 1000 samples a second a new value is due every second step, so the 100
        // calls below compare about 50 draws.
        l->seedRandom(77);
    }
    for (int i = 0; i < 100; ++i) ASSERT_EQ(a.process(), b.process());
}

// shape is the fraction of the cycle at which the triangle peaks: 0.25 puts the top at PI / 2.
// Free running, the output spans -1 to 1; as a one-shot it spans 0 to 1, so halfway up the slope
// is 0 in the first mode and 0.5 in the second. At shape 0 or 1 one of the slopes has no length.
struct SkewCase {
    float shape;
    std::uint8_t oneShot;
    float phase;
    float expected;
};

TEST(VariableWaveshapeLfo, SkewedTriangle) {
    const SkewCase cases[] = {
        {0.5f, 0, 0.0f, -1.0f},       {0.5f, 0, PI, 1.0f},      {0.5f, 0, PI / 2, 0.0f},
        {0.5f, 0, 1.5f * PI, 0.0f},   {0.25f, 0, PI / 2, 1.0f}, {0.25f, 0, PI / 4, 0.0f},
        {0.25f, 0, 1.25f * PI, 0.0f}, {0.5f, 1, PI / 2, 0.5f},  {0.5f, 1, PI, 1.0f},
        {0.0f, 0, 0.0f, 1.0f},  // falling ramp, no 0 / 0
        {0.0f, 0, PI, 0.0f},          {1.0f, 0, PI, 0.0f},      {1.0f, 1, TWO_PI, 1.0f},
        {0.5f, 1, TWO_PI, 0.0f},
    };
    for (const SkewCase& c : cases) {
        Orvo::VariableWaveshapeLfoV9 lfo(24000, 24);
        lfo.shape_ = c.shape;
        lfo.oneShot_ = c.oneShot;
        lfo.rate_ = 0.0f;
        lfo.phaseAccumulator_ = c.phase;
        EXPECT_NEAR(lfo.process(), c.expected, 1e-5)
            << "shape " << c.shape << " one-shot " << int(c.oneShot) << " phase " << c.phase;
    }
}

TEST(VariableWaveshapeLfo, FreeRunsAndOneShotStops) {
    Orvo::VariableWaveshapeLfoV9 lfo(1000, 1);
    lfo.shape_ = 0.5f;
    lfo.rate_ = 10.0f;
    float lo = 2.0f;
    float hi = -2.0f;
    for (int i = 0; i < 1000; ++i) {
        const float v = lfo.process();
        lo = std::min(lo, v);
        hi = std::max(hi, v);
    }
    EXPECT_NEAR(lo, -1.0f, 1e-3);
    EXPECT_NEAR(hi, 1.0f, 1e-3);

    lfo.oneShot_ = 1;
    // The restart puts the phase at 0, and 200 steps are twice the cycle's 100, enough to reach
    // the end and stay there. The held value is 0, because a one-shot spans 0 to 1.
    lfo.resetRequest_ = 1;
    for (int i = 0; i < 200; ++i) lfo.process();
    EXPECT_FLOAT_EQ(lfo.phaseAccumulator_, TWO_PI);
    EXPECT_NEAR(lfo.process(), 0.0f, 1e-6);
}

TEST(VariableWaveshapeLfo, BlockGivesTheSampleBitsOfProcess) {
    struct BlockCase {
        float shape;
        float rate;
        std::uint8_t oneShot;
        std::uint8_t reset;
        float start;  // accumulator before the block
        std::size_t frames;
    };
    const BlockCase cases[] = {
        {0.4f, 900.0f, 0, 0, 0.0f, 24},        // wraps several times in the block
        {0.0f, 450.0f, 0, 0, 6.2f, 24},        // falling ramp, wraps at once
        {1.0f, 450.0f, 0, 0, 3.0f, 24},        // peak at the end: no fall
        {0.99999988f, 30.0f, 0, 0, 6.28f, 7},  // a block that is no multiple of four
        {0.5f, 2000.0f, 1, 0, 5.0f, 24},       // one-shot reaches its end and holds
        {0.3f, 120.0f, 0, 1, 4.0f, 24},        // reset request
        {0.7f, 0.0f, 0, 0, 1.0f, 3},
        {0.4f, 100.0f, 0, 0, 6.0f, 24},   // wraps in the third four samples
        {0.5f, 100.0f, 1, 0, 6.0f, 24},   // one-shot ends mid-block, then holds each step
        {0.5f, -300.0f, 0, 0, 6.5f, 24},  // a falling accumulator that starts past 2 pi
        {0.5f, std::numeric_limits<float>::quiet_NaN(), 0, 0, 1.0f, 24},
        {0.5f, 200.0f, 0, 0, 0.0f, 0},  // empty block changes nothing
    };
    for (const BlockCase& c : cases) {
        Orvo::VariableWaveshapeLfoV9 one(24000, 24);
        Orvo::VariableWaveshapeLfoV9 block(24000, 24);
        // Twins with equal settings: one is stepped sample by sample as the reference, the other
        // renders the whole block, and output, phase and flags must agree afterwards.
        for (Orvo::VariableWaveshapeLfoV9* lfo : {&one, &block}) {
            lfo->shape_ = c.shape;
            lfo->rate_ = c.rate;
            lfo->oneShot_ = c.oneShot;
            lfo->resetRequest_ = c.reset;
            lfo->phaseAccumulator_ = c.start;
            lfo->phaseOffset_ = 0.25f;
            lfo->newSample_ = 0;
        }
        std::vector<float> expected(c.frames);
        for (float& v : expected) v = one.process();
        // 99 lies outside the waveform's range, so a sample the block call leaves unwritten is
        // caught.
        std::vector<float> got(c.frames, 99.0f);
        block.processBlock(got);
        const std::string what = "shape " + std::to_string(c.shape) + " rate " +
                                 std::to_string(c.rate) + " frames " + std::to_string(c.frames);
        for (std::size_t i = 0; i < c.frames; ++i) {
            // Bits are compared rather than floats: the NaN rate can produce NaN, which never
            // equals itself, and 0 and -0 would pass as equal.
            EXPECT_EQ(std::bit_cast<std::uint32_t>(got[i]),
                      std::bit_cast<std::uint32_t>(expected[i]))
                << what << " sample " << i;
        }
        EXPECT_EQ(std::bit_cast<std::uint32_t>(block.phaseAccumulator_),
                  std::bit_cast<std::uint32_t>(one.phaseAccumulator_))
            << what;
        EXPECT_EQ(std::bit_cast<std::uint32_t>(block.phase_),
                  std::bit_cast<std::uint32_t>(one.phase_))
            << what;
        EXPECT_EQ(block.newSample_, one.newSample_) << what;
        EXPECT_EQ(block.resetRequest_, one.resetRequest_) << what;
    }
}

}  // namespace
