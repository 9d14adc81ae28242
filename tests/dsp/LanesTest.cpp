#include "dsp/Lanes.h"

#include <gtest/gtest.h>

namespace {

using Orvo::IntLanes;

TEST(Lanes, WordsAreTheLanesHalvesInMemoryOrder) {
    const IntLanes v{0x00020001, 0x00040003, 0x00060005, static_cast<int>(0x8008fffeu)};
    EXPECT_EQ(Orvo::laneWord<0>(v), 0x0001);
    EXPECT_EQ(Orvo::laneWord<1>(v), 0x0002);
    EXPECT_EQ(Orvo::laneWord<4>(v), 0x0005);
    EXPECT_EQ(Orvo::laneWord<6>(v), 0xfffe);  // zero-extended, never negative
    EXPECT_EQ(Orvo::laneWord<7>(v), 0x8008);

    // Only the low 16 bits of the value land, and only in the chosen word.
    const IntLanes low = Orvo::withLaneWord<2>(v, 0x1abcd);
    const IntLanes high = Orvo::withLaneWord<7>(v, 0x1234);
    for (int k = 0; k < Orvo::LANES; ++k) {
        EXPECT_EQ(low[k], k == 1 ? 0x0004abcd : v[k]) << k;
        EXPECT_EQ(high[k], k == 3 ? 0x1234fffe : v[k]) << k;
    }
}

// Each lane's low half, as a narrowing cast gives it: no saturation at either end of the
// signed or unsigned range, and the int the conversion of an out-of-range float gives.
TEST(Lanes, LowWordsWrapLikeANarrowingCast) {
    const IntLanes a{0, 65535, 32768, -1};
    const IntLanes b{-32769, 0x12345678, static_cast<int>(0x80000000u), 0x7fffffff};
    const Orvo::WordLanes w = Orvo::lowWords(a, b);
    for (int k = 0; k < Orvo::LANES; ++k) {
        EXPECT_EQ(w[k], static_cast<std::uint16_t>(a[k])) << k;
        EXPECT_EQ(w[Orvo::LANES + k], static_cast<std::uint16_t>(b[k])) << k;
    }
}

}  // namespace
