// Sizes and rates of the whole system: voices, timbres, frames per period, sample rate.
#pragma once

#include <cstdint>

inline constexpr int ENGINE_VOICES = 8;
inline constexpr int TIMBRE_COUNT = 2;
// One period is 24 frames of the 24 kHz frame rate: 1 ms.
inline constexpr int FRAMES_PER_PERIOD = 24;
inline constexpr int SAMPLE_RATE = 24000;
inline constexpr long PERIOD_NS = 1'000'000;

static_assert(static_cast<long long>(FRAMES_PER_PERIOD) * 1'000'000'000 / SAMPLE_RATE == PERIOD_NS);
