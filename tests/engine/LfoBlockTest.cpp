// The voice LFOs' block steps against the frame-by-frame steps they replace, bit for bit.
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstdint>
#include <limits>

#include "contracts/SystemConstants.h"
#include "dsp/ChangeableLFO.h"
#include "engine/LfoStep.h"
#include "tests/support/SameBits.h"

namespace {

constexpr int F = FRAMES_PER_PERIOD;
constexpr float NaN = std::numeric_limits<float>::quiet_NaN();
constexpr float INF = std::numeric_limits<float>::infinity();

// One starting state, given to both the reference and the block version. The phase is what the
// next output is read from and the accumulator is where the next step goes on from; they are
// separate fields so that a case can make them differ, as the infinite phase does.
struct Case {
    const char* name;
    int waveform;
    float rate;
    float phase;  // the phase the previous period left
    float accumulator;
    float offset;  // the first frame's offset; later frames climb by offsetStep
    float offsetStep;
    std::uint8_t oneShot;
    std::uint8_t reset;
    std::uint8_t newSample;
    bool table;
};

// The wave does not close on itself: it starts at 0.05 and ends near 0.37. A blend across the wrap
// that takes the wrong neighbour therefore gives a visibly different value.
std::array<float, 256> makeWave() {
    std::array<float, 256> w{};
    for (int i = 0; i < 256; ++i)
        w[static_cast<std::size_t>(i)] = std::sin(0.1f * i) * 0.9f + 0.05f;
    return w;
}

// Each case runs the same LFO twice, once with lfoWaveOutput and advanceLfo per frame and once
// with the block functions, and then compares outputs and remaining state by their bits. A
// tolerance would hide a changed rounding or a lost sign of zero.
TEST(LfoBlock, MatchesTheFrameByFrameStepsBitForBit) {
    using L = Orvo::BaseLFO;
    // The LFOs keep only a pointer to these samples, so the array has to outlive the whole loop
    // over the cases.
    const auto wave = makeWave();
    // The table cases dwell on phases where an index calculation is delicate: signed zeros,
    // negative, huge, infinite and NaN values, and 6.26, which falls at about sample 255.06 and so
    // blends the last sample with the first.
    const Case cases[] = {
        {"table, slow", L::TABLE, 0.7f, 1.0f, 1.0f, 0.0f, 0.0f, 0, 0, 0, true},
        {"table, wraps often", L::TABLE, 900.0f, 6.0f, 6.0f, 0.0f, 0.0f, 0, 0, 0, true},
        {"table, offsets move", L::TABLE, 40.0f, 2.0f, 2.0f, 0.3f, 0.11f, 0, 0, 0, true},
        {"table, one-shot holds", L::TABLE, 400.0f, 5.0f, 5.0f, 0.0f, 0.0f, 1, 0, 0, true},
        {"table, reset pending", L::TABLE, 13.0f, 4.0f, 4.0f, 0.0f, 0.0f, 0, 1, 0, true},
        {"table, zero phase", L::TABLE, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0, 0, 0, true},
        {"table, negative zero", L::TABLE, 0.0f, -0.0f, -0.0f, -0.0f, 0.0f, 0, 0, 0, true},
        {"table, negative zero rate", L::TABLE, -0.0f, -0.0f, -0.0f, -0.0f, -0.0f, 0, 0, 0, true},
        {"table, just below zero", L::TABLE, 0.0f, -0.01f, -0.01f, 0.0f, 0.0f, 0, 0, 0, true},
        {"table, negative phase", L::TABLE, 5.0f, -1.3f, -1.3f, 0.0f, 0.0f, 0, 0, 0, true},
        {"table, huge phase", L::TABLE, 0.0f, 6.0e9f, 6.0e9f, 0.0f, 0.0f, 0, 0, 0, true},
        {"table, NaN phase", L::TABLE, 1.0f, NaN, NaN, 0.0f, 0.0f, 0, 0, 0, true},
        {"table, infinite phase", L::TABLE, 1.0f, INF, 1.0f, 0.0f, 0.0f, 0, 0, 0, true},
        {"table, last point", L::TABLE, 0.2f, 6.26f, 6.26f, 0.0f, 0.0f, 0, 0, 0, true},
        {"table, wraps late", L::TABLE, 40.0f, 6.1f, 6.1f, 0.0f, 0.0f, 0, 0, 0, true},
        {"table missing", L::TABLE, 30.0f, 1.0f, 1.0f, 0.0f, 0.0f, 0, 0, 0, false},
        {"triangle", L::TRIANGLE, 150.0f, 3.0f, 3.0f, 0.2f, 0.05f, 0, 0, 0, false},
        {"triangle, NaN", L::TRIANGLE, 1.0f, NaN, 1.0f, 0.0f, 0.0f, 0, 0, 0, false},
        {"falling saw", L::SAW_DOWN, 220.0f, 6.2f, 6.2f, 0.0f, 0.0f, 0, 0, 0, false},
        {"pulse", L::PULSE, 300.0f, 0.0f, 0.0f, 0.0f, 0.1f, 0, 0, 0, false},
        {"random, due at once", L::SAMPLE_AND_HOLD, 500.0f, 1.0f, 1.0f, 0.0f, 0.0f, 0, 0, 1, false},
        {"random, wraps late", L::SAMPLE_AND_HOLD, 40.0f, 6.1f, 6.1f, 0.0f, 0.0f, 0, 0, 1, false},
        {"random, one-shot", L::SAMPLE_AND_HOLD, 500.0f, 1.0f, 1.0f, 0.0f, 0.0f, 1, 1, 0, false},
        {"other waveform", L::SAW_UP, 100.0f, 1.0f, 1.0f, 0.0f, 0.0f, 0, 0, 0, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Orvo::ChangeableLFO ref(SAMPLE_RATE, F);
        ref.waveform_ = c.waveform;
        ref.rate_ = c.rate;
        ref.phase_ = c.phase;
        ref.phaseAccumulator_ = c.accumulator;
        ref.phaseOffset_ = c.offset;
        ref.oneShot_ = c.oneShot;
        ref.resetRequest_ = c.reset;
        ref.newSample_ = c.newSample;
        ref.pulseWidth_ = 0.3f;
        ref.userWave_ = c.table ? wave.data() : nullptr;
        // The copy is taken after the last field is set, so both start from an identical state; a
        // field set on ref below this point would not reach block.
        Orvo::ChangeableLFO block = ref;

        // Two periods, so the second starts from the state the first block left.
        for (int period = 0; period < 2; ++period) {
            // The offsets start again from c.offset in each period. With an offset of 0.3 and a
            // step of 0.11 they run 0.3, 0.41, 0.52 and so on.
            std::array<float, F> offsets{};
            for (int f = 0; f < F; ++f)
                offsets[static_cast<std::size_t>(f)] = c.offset + c.offsetStep * f;
            // Equal seeds on both sides make the random values comparable. The check of the seeds
            // at the end of the period also shows that both versions drew equally often.
            unsigned refSeed = 7;
            unsigned blockSeed = 7;
            std::array<float, F> expected{};
            // The order matters: a frame's output comes from the phase the step before it left,
            // and only then are the new offset and the step applied. The offset of frame f
            // therefore first shows in the output of frame f + 1.
            for (int f = 0; f < F; ++f) {
                expected[static_cast<std::size_t>(f)] = lfoWaveOutput(ref, refSeed);
                ref.phaseOffset_ = offsets[static_cast<std::size_t>(f)];
                advanceLfo(ref);
            }
            // One entry more than there are frames, because the step of the last frame produces a
            // phase that belongs to the next period.
            std::array<float, F + 1> phases{};
            std::array<std::uint8_t, F> due{};
            std::array<float, F> out{};
            // The phases must be stepped first, as the lanes take their values from them.
            stepLfoPhases(block, offsets.data(), phases.data(), due.data(), F);
            lfoWaveLanes(block, phases.data(), out.data(), F);
            // A random waveform cannot be computed lane by lane, since each draw moves the seed on
            // and a held value carries over to the next frame. Its outputs are filled in here in
            // frame order, with due telling for each frame whether a new value is wanted.
            if (block.waveform_ == L::SAMPLE_AND_HOLD) {
                for (int f = 0; f < F; ++f) {
                    const auto i = static_cast<std::size_t>(f);
                    out[i] = drawLfoSample(block, due[i], blockSeed);
                }
            }
            for (int f = 0; f < F; ++f) {
                const auto i = static_cast<std::size_t>(f);
                EXPECT_TRUE(sameBits(out[i], expected[i]))
                    << "period " << period << " frame " << f << ": " << out[i] << " vs "
                    << expected[i];
            }
            // Matching outputs are not enough: the next period starts from these fields, so a
            // difference here might only be heard later.
            EXPECT_TRUE(sameBits(block.phaseAccumulator_, ref.phaseAccumulator_));
            EXPECT_TRUE(sameBits(block.phase_, ref.phase_));
            EXPECT_EQ(block.newSample_, ref.newSample_);
            EXPECT_EQ(block.resetRequest_, ref.resetRequest_);
            EXPECT_TRUE(sameBits(block.heldValue_, ref.heldValue_));
            EXPECT_EQ(blockSeed, refSeed);
        }
    }
}

}  // namespace
