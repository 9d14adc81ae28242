// Fixed voice set-ups that the test and calibration modes apply in place of a patch.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

#include "contracts/VoiceTestRoutingRecord.h"

inline constexpr int VOICE_TEST_ROUTING_COUNT = 239;
inline constexpr int VX_TEST_COUNT = 44;   // generic list, records 1 to 44
inline constexpr int VX_MULTI_SLOTS = 4;   // voices of one bank
inline constexpr int VX_MULTI_COUNT = 45;  // records per slot list
inline constexpr int CAL_KIND_COUNT = 16;
inline constexpr int CODEC_TEST_ROUTING = 0;
inline constexpr int START_ROUTING = 1;
inline constexpr int INIT_VOICE_ROUTING = 238;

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
