// Circular buffers, the Hadamard matrix and the diffusion stages.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <cstdint>

#include "dsp/CircularBuffer.h"
#include "dsp/HadamardMatrix.h"
#include "dsp/HalvardDiffusion.h"
#include "dsp/HalvardDiffusionStep.h"
#include "dsp/MirrorDelayTables.h"

namespace {

struct CapacityCase {
    double seconds;
    int capacity;
};

TEST(CircularBuffer, CapacityIsTheNextPowerOfTwo) {
    const CapacityCase cases[] = {
        {0.5, 16384}, {1.0, 32768}, {1.884115, 65536},  {0.133333, 4096},           {0.0, 1},
        {-1.0, 1},    {NAN, 1},     {1.0 / 24000.0, 1}, {16384.0 / 24000.0, 16384},
    };
    for (const CapacityCase& c : cases) {
        EXPECT_EQ(Orvo::CircularBuffer::capacityForSeconds(c.seconds, 24000), c.capacity)
            << c.seconds;
    }
    const Orvo::CircularBuffer line(12000);
    EXPECT_EQ(line.length_, 16384);
    EXPECT_EQ(line.mask_, 16383);
    EXPECT_EQ(line.buffer_.size(), 16384u);
    for (float v : line.buffer_) ASSERT_EQ(v, 0.0f);
}

// scale x H x in for each row, summed over the row's +1/-1 products in column order from +0.
std::array<float, 4> rowSums(const std::array<float, 4>& in, float scale) {
    constexpr Orvo::HadamardMatrix<4> h;
    std::array<float, 4> out{};
    for (int r = 0; r < 4; ++r) {
        float sum = 0.0f;
        for (int c = 0; c < 4; ++c) sum = h.rows_[r][c] > 0 ? sum + in[c] : sum - in[c];
        out[r] = scale * sum;
    }
    return out;
}

std::array<float, 4> laneMix(const std::array<float, 4>& in, float scale) {
    std::array<float, 4> out{};
    Orvo::storeLanes(out, Orvo::HadamardMatrix<4>::multiplyLanes(Orvo::loadLanes(in), scale));
    return out;
}

TEST(HadamardMatrix, RowsAndOrthogonality) {
    constexpr Orvo::HadamardMatrix<4> h;
    constexpr std::array<std::array<int, 4>, 4> rows = {{
        {1, 1, 1, 1},
        {1, -1, 1, -1},
        {1, 1, -1, -1},
        {1, -1, -1, 1},
    }};
    static_assert(h.rows_ == rows);
    for (int r = 0; r < 4; ++r) {
        for (int c = 0; c < 4; ++c) {
            int dot = 0;
            for (int k = 0; k < 4; ++k) dot += h.rows_[r][k] * h.rows_[c][k];
            EXPECT_EQ(dot, r == c ? 4 : 0) << r << "," << c;  // H H^T = 4 I
        }
    }
    // Scaled by 0.5 the mix keeps energy.
    const std::array<float, 4> in = {0.3f, -0.7f, 0.2f, 0.9f};
    const std::array<float, 4> out = laneMix(in, 0.5f);
    float ein = 0.0f;
    float eout = 0.0f;
    for (int i = 0; i < 4; ++i) {
        ein += in[i] * in[i];
        eout += out[i] * out[i];
    }
    EXPECT_NEAR(ein, eout, 1e-6);
    EXPECT_FLOAT_EQ(out[0], 0.5f * (0.3f - 0.7f + 0.2f + 0.9f));
    EXPECT_FLOAT_EQ(out[3], 0.5f * (0.3f + 0.7f - 0.2f + 0.9f));
}

TEST(HadamardMatrix, LaneMixGivesTheSameBitsAsTheRowSums) {
    // Rounding depends on the order of the adds, and a sum of zeros on their signs.
    const std::array<std::array<float, 4>, 4> inputs = {{
        {0.3f, -0.7f, 0.2f, 0.9f},
        {1e-3f, 1e7f, -1e7f, 3.3e-5f},
        {-0.0f, -0.0f, 0.0f, -0.0f},
        {0.1f, 0.2f, 0.30000001f, -0.6f},
    }};
    for (const auto& in : inputs) {
        const std::array<float, 4> scalar = rowSums(in, 0.5f);
        const std::array<float, 4> lanes = laneMix(in, 0.5f);
        for (int r = 0; r < 4; ++r)
            EXPECT_EQ(std::bit_cast<std::uint32_t>(lanes[r]),
                      std::bit_cast<std::uint32_t>(scalar[r]))
                << in[0] << " row " << r;
    }
}

// One frame through the step in the lane form the diffusion runs.
std::array<float, 4> stepFrame(Orvo::HalvardDiffusionStep<4>& step,
                               const std::array<float, 4>& in) {
    std::array<float, 4> out{};
    Orvo::storeLanes(out, step.process(Orvo::loadLanes(in)));
    return out;
}

TEST(HalvardDiffusionStep, LineDelaysGainsAndMix) {
    Orvo::HalvardDiffusionStep<4> step({0.001f, 0.002f, 0.003f, 0.004f}, {1, -1, 1, 1});
    EXPECT_EQ(step.lines_[0].length_, 32);   // ceil(24) -> 32
    EXPECT_EQ(step.lines_[3].length_, 128);  // 96 -> 128
    // Zero delay reads the previous input: an impulse on line inputs comes out one frame later.
    step.setDelayFactor(0.0f);
    std::array<float, 4> out{};
    out = stepFrame(step, {1.0f, 1.0f, 1.0f, 1.0f});
    for (float v : out) EXPECT_EQ(v, 0.0f);
    out = stepFrame(step, {0.0f, 0.0f, 0.0f, 0.0f});
    // o = (1, -1, 1, 1); y = 0.5 H o.
    EXPECT_FLOAT_EQ(out[0], 0.5f * (1 - 1 + 1 + 1));
    EXPECT_FLOAT_EQ(out[1], 0.5f * (1 + 1 + 1 - 1));
    EXPECT_FLOAT_EQ(out[2], 0.5f * (1 - 1 - 1 - 1));
    EXPECT_FLOAT_EQ(out[3], 0.5f * (1 + 1 - 1 + 1));
}

TEST(HalvardDiffusionStep, LaggedDelayReachesTheTarget) {
    Orvo::HalvardDiffusionStep<4> step({0.01f, 0.01f, 0.01f, 0.01f}, {1, 1, 1, 1});
    step.setDelayFactor(0.5f);  // 0.005 s = 120 samples
    EXPECT_FLOAT_EQ(step.currentDelay_[0], 0.005f);
    EXPECT_FLOAT_EQ(step.timeFactor_, 0.5f);
    std::array<float, 4> out{};
    for (int i = 0; i < 24000; ++i) out = stepFrame(step, {0, 0, 0, 0});
    EXPECT_NEAR(step.lagState_[0], 120.0f, 0.01f);
    // An impulse now appears 121 frames later (120 frames of delay plus the read-before-write).
    out = stepFrame(step, {1, 0, 0, 0});
    int seen = -1;
    for (int i = 1; i < 200 && seen < 0; ++i) {
        out = stepFrame(step, {0, 0, 0, 0});
        if (std::fabs(out[0]) > 0.1f) seen = i;
    }
    EXPECT_EQ(seen, 121);
}

// The line outputs behind a frame's mix: 0.5 H undoes 0.5 H (H H = 4 I).
std::array<float, 4> lineTaps(const std::array<float, 4>& mixed) {
    return laneMix(mixed, 0.5f);
}

TEST(HalvardDiffusionStep, FractionalDelaysInterpolateAndFullLinesWrap) {
    // Lines of 32, 1 (no maximum delay), 32 and 128 samples, at delays of 1.25 samples, 3 (held
    // to the one-sample line), one far beyond its line, and 5.5 samples.
    Orvo::HalvardDiffusionStep<4> step({0.001f, 0.0f, 0.001f, 0.004f}, {1, 1, 1, 1});
    ASSERT_EQ(step.lines_[1].length_, 1);
    step.currentDelay_ = {1.25f / 24000.0f, 3.0f / 24000.0f, 1e30f, 5.5f / 24000.0f};
    // The smoothed delays start at their targets, so nothing glides.
    for (int k = 0; k < 4; ++k)
        step.lagState_[k] =
            std::min(static_cast<float>(step.lines_[k].length_), step.currentDelay_[k] * 24000.0f);
    std::array<float, 4> taps = lineTaps(stepFrame(step, {1, 1, 1, 1}));
    for (float v : taps) EXPECT_EQ(v, 0.0f) << "fresh lines read silence";
    // Frame n writes n on every line; 40 frames wrap the 32-sample lines.
    for (int n = 2; n <= 40; ++n) {
        const auto x = static_cast<float>(n);
        taps = lineTaps(stepFrame(step, {x, x, x, x}));
    }
    // Read before the write: a delay of d samples reads the input of frame 40 - 1 - d.
    EXPECT_NEAR(taps[0], 0.75f * 38.0f + 0.25f * 37.0f, 1e-4f);
    EXPECT_NEAR(taps[1], 39.0f, 1e-4f) << "one sample holds only the previous input";
    EXPECT_NEAR(taps[2], 39.0f, 1e-4f) << "a delay of the whole line wraps onto the newest";
    EXPECT_NEAR(taps[3], 0.5f * 34.0f + 0.5f * 33.0f, 1e-4f);

    // A cleared line reads silence; the others keep their samples.
    step.clearLine(0);
    step.clearLine(4);  // no such line: nothing
    taps = lineTaps(stepFrame(step, {0, 0, 0, 0}));
    EXPECT_EQ(taps[0], 0.0f);
    EXPECT_NEAR(taps[1], 40.0f, 1e-4f);
    EXPECT_NEAR(taps[3], 0.5f * 35.0f + 0.5f * 34.0f, 1e-4f);
}

TEST(HalvardDiffusionStep, NaNDelayReadsAtZero) {
    Orvo::HalvardDiffusionStep<4> step({0.01f, 0.01f, 0.01f, 0.01f}, {1, 1, 1, 1});
    step.currentDelay_ = {NAN, INFINITY, -1.0f, 1e30f};
    std::array<float, 4> out{};
    for (int i = 0; i < 100; ++i) out = stepFrame(step, {0.5f, 0.5f, 0.5f, 0.5f});
    for (float v : out) EXPECT_TRUE(std::isfinite(v));
    EXPECT_EQ(step.lagState_[0], 0.0f);
}

TEST(HalvardDiffusion, BuiltFromTheTables) {
    namespace t = Orvo::MirrorDelayTables;
    Orvo::HalvardDiffusion<4, 6, 6> d(t::LEFT_DELAYS, t::LEFT_GAINS, t::LEFT_LFO_RATES);
    ASSERT_EQ(d.steps_.size(), 6u);
    ASSERT_EQ(d.lfos_.size(), 6u);
    EXPECT_EQ(d.modDepth_, 0.0f);
    EXPECT_EQ(d.modScale_, 1.0f);
    EXPECT_EQ(d.blockSize_, 24);
    for (int j = 0; j < 6; ++j) {
        for (int k = 0; k < 4; ++k) {
            const auto& line = d.steps_[j].lines_[k];
            const double needed = std::ceil(24000.0 * t::LEFT_DELAYS[j][k]);
            EXPECT_GE(line.length_, needed);
            EXPECT_LT(line.length_ / 2, needed);
            EXPECT_EQ(d.steps_[j].gain_[k], t::LEFT_GAINS[j][k]);
            EXPECT_EQ(d.steps_[j].modOffsets_[k], &d.modOffsets_[(j + k) % 6]);
            EXPECT_EQ(d.steps_[j].currentDelay_[k], 0.0f);
        }
    }
    for (int i = 0; i < 6; ++i) {
        EXPECT_EQ(d.lfos_[i].rate_, t::LEFT_LFO_RATES[i]);
        EXPECT_EQ(d.lfos_[i].amplitude_, 0.5f);
    }
}

TEST(HalvardDiffusion, ModulationOffsetsFollowTheDepth) {
    namespace t = Orvo::MirrorDelayTables;
    Orvo::HalvardDiffusion<4, 6, 6> d(t::RIGHT_DELAYS, t::RIGHT_GAINS, t::RIGHT_LFO_RATES);
    d.process(0.0f);
    for (float o : d.modOffsets_) EXPECT_EQ(o, 0.0f);
    d.modDepth_ = 1.0f;
    for (int i = 0; i < 24000; ++i) {
        d.process(0.0f);
        for (float o : d.modOffsets_) {
            ASSERT_GE(o, 0.0f);
            ASSERT_LE(o, 0.003f * 1.5f + 1e-7f);  // LFO amplitude 0.5: (v + 1) in 0.5..1.5
        }
    }
}

TEST(HalvardDiffusion, ImpulseSpreadsAndStaysBounded) {
    namespace t = Orvo::MirrorDelayTables;
    Orvo::HalvardDiffusion<4, 6, 6> d(t::LEFT_DELAYS, t::LEFT_GAINS, t::LEFT_LFO_RATES);
    d.setDelayFactor(0.01f);
    d.modDepth_ = 0.5f;
    // Let the line delays glide to their targets first: a moving read position stretches
    // the signal and would add energy.
    for (int i = 0; i < 24000; ++i) d.process(0.0f);
    double energy = 0.0;
    int nonZero = 0;
    float y = d.process(1.0f);
    for (int i = 0; i < 24000; ++i) {
        y = d.process(0.0f);
        ASSERT_TRUE(std::isfinite(y));
        energy += double(y) * y;
        if (std::fabs(y) > 1e-4f) ++nonZero;
    }
    // Orthogonal stages pass on at most the energy they get, spread over many echoes.
    EXPECT_GT(nonZero, 20);
    EXPECT_LT(energy, 4.2);  // four lines of input energy, give or take the slow sweep
    // The delay's clear empties one line of every stage per wake-up.
    for (int j = 0; j < 6; ++j)
        for (int k = 0; k < 4; ++k) d.clearLine(j, k);
    for (const auto& step : d.steps_)
        for (const auto& line : step.lines_)
            for (float v : line.buffer_) ASSERT_EQ(v, 0.0f);
}

}  // namespace
