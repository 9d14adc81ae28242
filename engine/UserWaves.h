// The eleven one-cycle waves that the LFOs' "user" waveform plays.
#pragma once

#include <array>
#include <cstddef>
#include <string_view>

inline constexpr std::size_t USER_WAVE_SIZE = 256;
inline constexpr std::size_t USER_WAVE_COUNT = 11;

using UserWave = std::array<float, USER_WAVE_SIZE>;

// Sample j of a wave sits at phase 2 pi j / 256; all samples lie in -1..1.
extern const std::array<UserWave, USER_WAVE_COUNT> USER_WAVES;

// Value names that patches store, by wave index.
inline constexpr std::array<std::string_view, USER_WAVE_COUNT> USER_WAVE_NAMES = {
    "chebySine", "waveChhirp",     "fauxDelay",  "foldFlat", "foldTooth", "halfSteppedSine",
    "seasick",   "steppedStretch", "tiltAWhirl", "wobbler",  "sine"};

// The wave of a user-waveform index; indexes past the last wave play the last one.
inline const float* userWave(int index) {
    const std::size_t i = index < 0 ? 0 : static_cast<std::size_t>(index);
    return USER_WAVES[i < USER_WAVE_COUNT ? i : USER_WAVE_COUNT - 1].data();
}
