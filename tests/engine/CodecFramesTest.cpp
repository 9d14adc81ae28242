/*
 * Both tests run writeCodecFrames for one period on buffers held by a shared rig, then compare
 * what it wrote with tables of expected values. The first feeds levels through the delay output
 * and reads the 16-bit samples back from the two output banks in the control buffer. The second
 * feeds 16-bit codec input and checks the floats left in the delay input. A test must fill the rig
 * before run() and read results only afterwards.
 */
#include "engine/CodecFrames.h"

#include <gtest/gtest.h>

#include <bit>
#include <cstring>
#include <limits>
#include <memory>
#include <vector>

#include "contracts/BoardLayout.h"

namespace {

constexpr float NAN_LEVEL = std::numeric_limits<float>::quiet_NaN();
constexpr float INFINITE_LEVEL = std::numeric_limits<float>::infinity();

struct CodecRig {
    CodecRig() {
        // Every slewed level starts at 1, so a test lowers only the one it is about.
        for (auto& frame : slewed) frame.fill(1.0f);
    }
    void run() {
        // Gathered anew on each run, so values a test changed beforehand are the ones used. The
        // three switches at 1 leave the output gains to the slewed levels.
        const CodecFrameInputs in{.inputHalf = input.data(),
                                  .sendAmount = sendAmount,
                                  .sendModulation = sendModulation,
                                  .slewed = &slewed,
                                  .delayOutput = &delayOutput,
                                  .mainOn = 1.0f,
                                  .unmute = 1.0f,
                                  .headphoneOn = 1.0f};
        writeCodecFrames(in, delayInput, control.data());
    }
    // Frames are interleaved 16-bit pairs, 4 bytes each: frame 3, channel 1 lies at bank + 14. The
    // copy avoids an unaligned or wrongly typed read.
    std::int16_t sample(std::size_t bank, int frame, int channel) const {
        std::int16_t v;
        std::memcpy(&v, control.data() + bank + 4 * frame + 2 * channel, sizeof v);
        return v;
    }

    std::vector<std::uint8_t> input = std::vector<std::uint8_t>(1024, 0);
    // The nonzero fill lets a test notice a write outside the output banks.
    std::vector<std::uint8_t> control = std::vector<std::uint8_t>(1024, 0xee);
    float sendAmount = 1.0f;
    std::array<float, FRAMES_PER_PERIOD> sendModulation{};
    std::array<std::array<float, OUTPUT_SLEWS>, FRAMES_PER_PERIOD> slewed{};
    Orvo::DelayBlock delayOutput{};
    Orvo::DelayBlock delayInput{};
};

// A sample is x 32768 below 0, else x 32767, truncated to 32 bits and wrapped to 16: past full
// scale it wraps instead of saturating, and beyond the 32-bit range, or NaN, it is 0.
TEST(CodecFrames, SamplesWrapAsTheirTruncationGives) {
    struct Case {
        float level;
        std::int16_t a, b;  // gains 1 and 0.5
    };
    // For 1.5 at gain 1, 49150.5 truncates to 49150 and wraps to 49150 - 65536 = -16386; at gain
    // 0.5, 24575.25 still fits and gives 24575.
    const Case cases[] = {
        {1.0f, 32767, 16383},
        {-1.0f, -32768, -16384},
        {0.5f, 16383, 8191},
        {-0.5f, -16384, -8192},
        {0.99999f, 32766, 16383},
        {1.5f, -16386, 24575},
        {-1.5f, 16384, -24576},
        {4.0f, -4, -2},
        {-4.0f, 0, 0},
        {3e9f, 0, 0},
        {-3e9f, 0, 0},
        {NAN_LEVEL, 0, 0},
        {INFINITE_LEVEL, 0, 0},
        {-0.0f, 0, 0},
        {1e-6f, 0, 0},
        {-1e-6f, 0, 0},
        {2.0f, -2, 32767},
        {-2.0f, 0, -32768},
        {1.00004f, -32768, 16384},
        {-1.00004f, 32767, -16384},
    };
    auto rig = std::make_unique<CodecRig>();
    for (auto& frame : rig->slewed) frame[HEADPHONE_LEVEL_SLEW] = 0.5f;
    // Two cases go into each frame, so ten frames cover all twenty. The check below restarts the
    // count and must walk in the same order.
    std::size_t next = 0;
    for (auto& frame : rig->delayOutput) {
        frame.left = cases[next++ % std::size(cases)].level;
        frame.right = cases[next++ % std::size(cases)].level;
    }
    rig->run();
    next = 0;
    for (int f = 0; f < FRAMES_PER_PERIOD; ++f) {
        for (int channel = 0; channel < 2; ++channel) {
            const Case& c = cases[next++ % std::size(cases)];
            EXPECT_EQ(rig->sample(board::CODEC_OUT_A, f, channel), c.a) << c.level;
            EXPECT_EQ(rig->sample(board::CODEC_OUT_B, f, channel), c.b) << c.level;
        }
    }
    // The bytes just before bank A and just after bank B's last frame must keep their fill.
    EXPECT_EQ(rig->control[board::CODEC_OUT_A - 1], 0xee);
    EXPECT_EQ(rig->control[board::CODEC_OUT_B + 4 * FRAMES_PER_PERIOD], 0xee);
}

// The delay input is the codec input scaled by the send (held to 0..2), negated, channels
// swapped, frame by frame; zeros keep their signs.
TEST(CodecFrames, DelayInputIsTheSwappedNegatedInputScaledByTheSend) {
    struct Case {
        float modulation;
        std::int16_t a, b;
        float left, right;
    };
    // Row two: the send is 1 + 1 = 2, so b, 32767 / 32768, becomes -1.99993896 on the left, and a,
    // -1, becomes 2 on the right.
    const Case cases[] = {
        {0.0f, 16384, -16384, 0.5f, -0.5f},
        {1.0f, -32768, 32767, -1.99993896f, 2.0f},
        {1.5f, 1, -1, 2.0f / 32768.0f, -2.0f / 32768.0f},  // a send of 2.5 is held to 2
        {-2.0f, 1000, -1000, 0.0f, -0.0f},                 // a send of -1 is held to 0
        {-0.75f, 0, -32768, 0.25f, -0.0f},
        {NAN_LEVEL, 5, 7, NAN_LEVEL, NAN_LEVEL},
    };
    auto rig = std::make_unique<CodecRig>();
    for (int f = 0; f < FRAMES_PER_PERIOD; ++f) {
        const Case& c = cases[static_cast<std::size_t>(f) % std::size(cases)];
        rig->sendModulation[static_cast<std::size_t>(f)] = c.modulation;
        std::memcpy(rig->input.data() + board::CODEC_IN + 4 * f, &c.a, sizeof c.a);
        std::memcpy(rig->input.data() + board::CODEC_IN + 4 * f + 2, &c.b, sizeof c.b);
    }
    rig->run();
    for (int f = 0; f < FRAMES_PER_PERIOD; ++f) {
        const Case& c = cases[static_cast<std::size_t>(f) % std::size(cases)];
        const Orvo::StereoFrame& in = rig->delayInput[static_cast<std::size_t>(f)];
        // Only NaN differs from itself. Its bit pattern is not fixed, so these frames skip the
        // exact comparison.
        if (c.left != c.left) {
            EXPECT_NE(in.left, in.left) << f;
            EXPECT_NE(in.right, in.right) << f;
            continue;
        }
        // Compared as bits because 0.0f == -0.0f would hide a lost sign.
        EXPECT_EQ(std::bit_cast<std::uint32_t>(in.left), std::bit_cast<std::uint32_t>(c.left)) << f;
        EXPECT_EQ(std::bit_cast<std::uint32_t>(in.right), std::bit_cast<std::uint32_t>(c.right))
            << f;
    }
}

}  // namespace
