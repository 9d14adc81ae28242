// LFO rates from a rate knob: free running over the rate table or synchronised to the tempo.
#pragma once

#include <array>
#include <span>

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

// The division a knob picks for a sync type; unknown sync types give a whole note. The knob is
// held to 0..1 (NaN reads as 0), so no value reads outside a table.
float lfoDivision(int syncType, float knob);

// Rate in Hz. Synchronised: tempo (beats per minute) / (240 x division). Free: the rate table
// between the low and high limit positions (0..1000). The knob is held to 0..1 either way.
float lfoRateHz(bool sync, int syncType, float knob, float lowLimit, float highLimit, float tempo);
