// Bit-for-bit float comparison for tests that hold a faster path to the one it replaces; any
// two NaNs count as the same.
#pragma once

#include <bit>
#include <cmath>
#include <cstdint>

inline bool sameBits(float a, float b) {
    return std::bit_cast<std::uint32_t>(a) == std::bit_cast<std::uint32_t>(b) ||
           (std::isnan(a) && std::isnan(b));
}
