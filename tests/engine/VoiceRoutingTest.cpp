/*
 * Applies a routing to one voice at a time and compares the memory it writes with exact bytes and
 * words. Control bytes carry one bit per voice, sync words come in two banks of eight, and the
 * half holds 24 frames of 8 voices with 32 words each. The prefilled patterns show which places a
 * call left alone.
 */
#include "engine/VoiceRouting.h"

#include <gtest/gtest.h>

#include <array>
#include <vector>

namespace {

struct Targets {
    std::array<std::uint8_t, 32> control{};
    std::array<std::uint16_t, 16> sync{};
    std::vector<std::uint16_t> half = std::vector<std::uint16_t>(24 * 8 * 32, 0xabcd);
    RoutingTargets view() { return {control, sync, half}; }
    // Frames are outermost, then voices, then words: frame 10, voice 1, word 24 is (10 * 8 + 1) *
    // 32 + 24 = 2616.
    std::uint16_t word(int f, int v, int w) const { return half[(f * 8 + v) * 32 + w]; }
};

VoiceTestRouting flat(float level) {
    VoiceTestRouting r{"t", {}, 0, {}};
    r.levels.fill(level);
    return r;
}

TEST(VoiceRouting, SwitchBitsOfOneVoiceWithThreeInvertedFlags) {
    Targets t;
    t.control.fill(0x5a);
    applyVoiceRouting(flat(0.0f), 2, RoutingForm::Test, false, t.view());
    for (int s = 0; s < 19; ++s) {
        // With every switch at 0 these three inverted flags set voice 2's bit (value 4), turning
        // 0x5a into 0x5e.
        const bool set = s == 9 || s == 15 || s == 16;
        if (s == 17) {
            EXPECT_EQ(t.control[17], 0x5a);  // the power-stage byte is never touched
            continue;
        }
        EXPECT_EQ(t.control[s], set ? (0x5a | 4) : (0x5a & ~4)) << s;
    }
    VoiceTestRouting on = flat(0.0f);
    // The same targets are reused, so byte 9 has to lose the bit the first call set.
    on.switches.fill(1);
    applyVoiceRouting(on, 2, RoutingForm::Test, false, t.view());
    EXPECT_EQ(t.control[9], 0x5a & ~4);
    EXPECT_EQ(t.control[18], 0x5a | 4);
}

TEST(VoiceRouting, GateModesSetTheSyncWords) {
    Targets t;
    VoiceTestRouting r = flat(0.0f);
    r.gateMode = 1;
    applyVoiceRouting(r, 3, RoutingForm::Test, false, t.view());
    EXPECT_EQ(t.sync[3], 0);
    // Voice 3 has bit 3, value 8; in the other mode voice 7 has bit 7 + 8 = 15, value 32768.
    EXPECT_EQ(t.sync[11], 8);
    r.gateMode = 2;
    applyVoiceRouting(r, 7, RoutingForm::Test, false, t.view());
    EXPECT_EQ(t.sync[7], 32768);
    EXPECT_EQ(t.sync[15], 0);
}

TEST(VoiceRouting, LevelConversionsInBothForms) {
    struct Case {
        float level;
        RoutingForm form;
        int word;
        std::uint16_t expected;
    };
    // Results are truncated: 0.5 to the fourth is 0.0625, times 65535 is 4095.9, so 4095. Bipolar
    // words map -1..1 to the full range, so 0.0 gives 32767.
    const Case cases[] = {
        {1.0f, RoutingForm::Calibration, 0, 0},       // inverted
        {1.0f, RoutingForm::Calibration, 7, 65535},   // direct
        {0.5f, RoutingForm::Calibration, 0, 32767},   // scaled (1 - x)
        {0.5f, RoutingForm::Calibration, 6, 4095},    // fourth power, truncated
        {0.5f, RoutingForm::Calibration, 13, 16383},  // square
        {0.0f, RoutingForm::Calibration, 8, 32767},   // bipolar
        {1.0f, RoutingForm::Calibration, 14, 65535},  // bipolar
        {-1.0f, RoutingForm::Calibration, 23, 0},     // bipolar
        {-0.5f, RoutingForm::Calibration, 7, 0},      // negative scaled
        {0.5f, RoutingForm::Test, 0, 32767},          // test: everything scaled
        {0.5f, RoutingForm::Test, 6, 32767},         {-0.5f, RoutingForm::Test, 20, 0},
        {1.0f, RoutingForm::Test, 24, 65535},
    };
    for (const Case& c : cases) {
        Targets t;
        applyVoiceRouting(flat(c.level), 5, c.form, false, t.view());
        for (int f : {0, 23})
            EXPECT_EQ(t.word(f, 5, c.word), c.expected) << c.level << " w" << c.word;
        EXPECT_EQ(t.word(0, 4, c.word), 0xabcd);  // other voices untouched
        EXPECT_EQ(t.word(0, 5, 30), 0xabcd);      // words 30 and 31 keep the half's contents
        EXPECT_EQ(t.word(0, 5, 31), 0xabcd);
    }
}

TEST(VoiceRouting, CalibrationOutputFlagDrivesWords24And25) {
    for (bool on : {false, true}) {
        Targets t;
        // A level of 0.3 would convert to neither 0 nor 65535, so the flag alone explains these
        // words.
        applyVoiceRouting(flat(0.3f), 1, RoutingForm::Calibration, on, t.view());
        EXPECT_EQ(t.word(10, 1, 24), on ? 65535 : 0);
        EXPECT_EQ(t.word(10, 1, 25), on ? 65535 : 0);
    }
}

}  // namespace
