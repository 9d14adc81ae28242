// The record of a fixed voice set-up that the test and calibration modes apply in place of a
// patch; the table of them is built above the engine, which only applies one.
#pragma once

#include <array>
#include <cstdint>

inline constexpr int ROUTING_SWITCH_COUNT = 18;
inline constexpr int ROUTING_LEVEL_COUNT = 30;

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
