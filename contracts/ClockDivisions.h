// The musical divisions on the clock of 384 ticks per quarter note, shared by the arpeggiator,
// the sequencer and the engine's steps-per-beat figures.
#pragma once

#include <array>

inline constexpr int TICKS_PER_QUARTER = 384;
inline constexpr int BASE_DIVISION_COUNT = 8;  // two bars down to a 64th
inline constexpr int DIVISION_COUNT = 24;      // each base dotted, straight and triplet
inline constexpr int DEFAULT_DIVISION = 10;    // a straight quarter note

// Period in ticks of division 3 x base + variant (variant 0 dotted, 1 straight, 2 triplet).
inline constexpr std::array<int, DIVISION_COUNT> DIVISION_PERIODS = {
    4608, 3072, 2048, 2304, 1536, 1024, 1152, 768, 512, 576, 384, 256,
    288,  192,  128,  144,  96,   64,   72,   48,  32,  36,  24,  16,
};

// Steps per quarter note of a division index (held to the table).
constexpr float stepsPerQuarter(int division) {
    const int d = division < 0 ? 0 : (division >= DIVISION_COUNT ? DIVISION_COUNT - 1 : division);
    return static_cast<float>(TICKS_PER_QUARTER) / static_cast<float>(DIVISION_PERIODS[d]);
}
