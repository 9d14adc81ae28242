// The piano-roll model the sequence view draws: one row of pitch cells per play position.
#pragma once

#include <array>
#include <atomic>
#include <cstdint>

struct PianoRollModel {
    static constexpr int ROWS = 9;
    static constexpr int CELLS = 85;

    // Cell c of row r is 1 when an active main-lane note of that position's step has pitch
    // lowestPitch + c (c below cellCount).
    std::array<std::array<std::uint8_t, CELLS>, ROWS> rows{};
    int lowestPitch = 12;
    int cellCount = CELLS;
    std::atomic<bool> dirty{false};  // set by the sequencer, cleared by the view after drawing
};
