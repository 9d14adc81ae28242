// LFO rates from a rate knob: free running over the rate table or synchronised to the tempo.
#pragma once

#include <algorithm>
#include <array>
#include <cstddef>
#include <span>

#include "dsp/LookupTables.h"

inline constexpr float MAX_LFO_RATE_HZ = 12000.0f;

// Note divisions in whole notes, by sync type: 0 combined, 1 straight, 2 triplet, 3 dotted.
inline constexpr std::array<float, 39> COMBINED_DIVISIONS = {
    96.0f,       64.0f,        48.0f,        128.0f / 3.0f, 32.0f,       24.0f,        64.0f / 3.0f,
    16.0f,       12.0f,        32.0f / 3.0f, 8.0f,          6.0f,        16.0f / 3.0f, 4.0f,
    3.0f,        8.0f / 3.0f,  2.0f,         1.5f,          4.0f / 3.0f, 1.0f,         0.75f,
    2.0f / 3.0f, 0.5f,         0.375f,       1.0f / 3.0f,   0.25f,       0.1875f,      1.0f / 6.0f,
    0.125f,      0.09375f,     1.0f / 12.0f, 0.0625f,       0.046875f,   1.0f / 24.0f, 0.03125f,
    0.0234375f,  1.0f / 48.0f, 0.015625f,    1.0f / 96.0f};
inline constexpr std::array<float, 13> STRAIGHT_DIVISIONS = {
    64.0f, 32.0f, 16.0f, 8.0f, 4.0f, 2.0f, 1.0f, 0.5f, 0.25f, 0.125f, 0.0625f, 0.03125f, 0.015625f};
inline constexpr std::array<float, 13> TRIPLET_DIVISIONS = {
    128.0f / 3.0f, 64.0f / 3.0f, 32.0f / 3.0f, 16.0f / 3.0f, 8.0f / 3.0f,  4.0f / 3.0f, 2.0f / 3.0f,
    1.0f / 3.0f,   1.0f / 6.0f,  1.0f / 12.0f, 1.0f / 24.0f, 1.0f / 48.0f, 1.0f / 96.0f};
inline constexpr std::array<float, 13> DOTTED_DIVISIONS = {
    96.0f, 48.0f,  24.0f,   12.0f,    6.0f,      3.0f,      1.5f,
    0.75f, 0.375f, 0.1875f, 0.09375f, 0.046875f, 0.0234375f};

namespace lfo_rates {

inline float unitKnob(float knob) {
    if (!(knob > 0.0f)) return 0.0f;
    return std::min(knob, 1.0f);
}

inline float pick(std::span<const float> table, float knob) {
    const auto last = static_cast<float>(table.size() - 1);
    return table[static_cast<std::size_t>(knob * last)];
}

}  // namespace lfo_rates

// The division a knob picks for a sync type; unknown sync types give a whole note. The knob is
// held to 0..1 (NaN reads as 0), so no value reads outside a table.
inline float lfoDivision(int syncType, float knob) {
    const float k = lfo_rates::unitKnob(knob);
    switch (syncType) {
        case 0:
            return lfo_rates::pick(COMBINED_DIVISIONS, k);
        case 1:
            return lfo_rates::pick(STRAIGHT_DIVISIONS, k);
        case 2:
            return lfo_rates::pick(TRIPLET_DIVISIONS, k);
        case 3:
            return lfo_rates::pick(DOTTED_DIVISIONS, k);
        default:
            return 1.0f;
    }
}

// Rate in Hz. Synchronised: tempo (beats per minute) / (240 x division). Free: the rate table
// between the low and high limit positions (0..1000). The knob is held to 0..1 either way.
// Inline: every voice computes three rates a period.
[[gnu::always_inline]] inline float lfoRateHz(bool sync, int syncType, float knob, float lowLimit,
                                              float highLimit, float tempo) {
    const float k = lfo_rates::unitKnob(knob);
    if (sync) return 1.0f / ((240.0f / tempo) * lfoDivision(syncType, k));
    float x = k * highLimit + (1.0f - k) * lowLimit;
    // Limits outside the table's positions are held to it.
    if (!(x > 0.0f)) x = 0.0f;
    x = std::min(x, RATE_TABLE_LAST);
    const int i = static_cast<int>(x);
    if (i == static_cast<int>(RATE_TABLE_LAST)) return rateTable[RATE_TABLE_SIZE - 1];
    const float f = x - static_cast<float>(i);
    const auto u = static_cast<std::size_t>(i);
    return f * rateTable[u + 1] + (1.0f - f) * rateTable[u];
}
