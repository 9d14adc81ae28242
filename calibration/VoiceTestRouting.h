// Fixed voice set-ups that the test and calibration modes apply in place of a patch.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

inline constexpr int ROUTING_SWITCH_COUNT = 18;
inline constexpr int ROUTING_LEVEL_COUNT = 30;
inline constexpr int VOICE_TEST_ROUTING_COUNT = 239;
inline constexpr int VX_TEST_COUNT = 44;   // generic list, records 1 to 44
inline constexpr int VX_MULTI_SLOTS = 4;   // voices of one bank
inline constexpr int VX_MULTI_COUNT = 45;  // records per slot list
inline constexpr int CAL_KIND_COUNT = 16;
inline constexpr int CODEC_TEST_ROUTING = 0;
inline constexpr int START_ROUTING = 1;
inline constexpr int INIT_VOICE_ROUTING = 238;

// One set-up of a voice: its analogue switches, gate pattern and 30 control levels.
struct VoiceTestRouting {
    const char* name;
    // Switch k drives bit v of hardware control byte k (inverted for k = 9, 15 and 16);
    // switch 17 drives control byte 18.
    std::array<std::uint8_t, ROUTING_SWITCH_COUNT> switches;
    std::uint32_t gateMode;  // 0 plain, 2 osc1 hard sync, 1 osc2 hard sync
    // levels[2i] feeds control word i, levels[2i + 1] control word 15 + i.
    std::array<float, ROUTING_LEVEL_COUNT> levels;
};

// Records never change and never move: voices keep pointers into this table.
extern const std::array<VoiceTestRouting, VOICE_TEST_ROUTING_COUNT> voiceTestRoutings;

// Record indices by test index and by calibration kind.
inline constexpr std::array<int, VX_TEST_COUNT> vxTestRoutings = [] {
    std::array<int, VX_TEST_COUNT> t{};
    for (int i = 0; i < VX_TEST_COUNT; ++i) t[i] = 1 + i;
    return t;
}();
inline constexpr std::array<std::array<int, VX_MULTI_COUNT>, VX_MULTI_SLOTS> vxMultiRoutings = [] {
    std::array<std::array<int, VX_MULTI_COUNT>, VX_MULTI_SLOTS> t{};
    for (int slot = 0; slot < VX_MULTI_SLOTS; ++slot)
        for (int i = 0; i < VX_MULTI_COUNT; ++i) t[slot][i] = 45 + 45 * slot + i;
    return t;
}();
// Kind 8 is "init voice"; the two filter-tuning kinds reuse the filter range set-ups.
inline constexpr std::array<int, CAL_KIND_COUNT> calRoutingByKind = {
    225, 226, 227, 228, 229, 230, 231, 232, 238, 233, 234, 235, 236, 232, 230, 237};

// Checked look-ups for commands from outside: nullptr when the index is out of range.
const VoiceTestRouting* vxTestRouting(int testIndex);
const VoiceTestRouting* vxMultiRouting(int slot, int testIndex);
// A kind outside 0..15 selects "init voice".
const VoiceTestRouting& calRoutingForKind(int kind);
