// Sylvester-ordered Hadamard matrix of +1/-1 entries for the diffusion network's mixing.
#pragma once

#include <array>
#include <bit>
#include <utility>

#include "dsp/Lanes.h"

namespace Orvo {

template <int N>
class HadamardMatrix {
    static_assert(N > 0 && (N & (N - 1)) == 0, "Hadamard size must be a power of two");

  public:
    // Entry (r, c) is -1 when r and c share an odd number of set bits.
    static constexpr int entry(int r, int c) {
        return (std::popcount(static_cast<unsigned>(r & c)) & 1) ? -1 : 1;
    }

    constexpr HadamardMatrix() {
        for (int r = 0; r < N; ++r)
            for (int c = 0; c < N; ++c) rows_[r][c] = entry(r, c);
    }

    // scale x H x in with the four rows on lanes: column c is broadcast, its -1 entries flipped
    // by sign (x - y is x + -y), and added in column order from +0, so each row is the sum
    // over its +1/-1 products taken in column order.
    static FloatLanes multiplyLanes(FloatLanes in, float scale) requires(N == LANES) {
        return multiplyColumns(in, scale, std::make_integer_sequence<int, N>{});
    }

    std::array<std::array<int, N>, N> rows_{};

  private:
    static constexpr int signBit(int r, int c) {
        return entry(r, c) < 0 ? static_cast<int>(0x80000000u) : 0;
    }
    template <int C>
    static IntLanes columnSigns() {
        return IntLanes{signBit(0, C), signBit(1, C), signBit(2, C), signBit(3, C)};
    }

    template <int... C>
    static FloatLanes multiplyColumns(FloatLanes in, float scale,
                                      std::integer_sequence<int, C...>) {
        FloatLanes sum{};
        ((sum = sum + reinterpret_cast<FloatLanes>(
                          reinterpret_cast<IntLanes>(broadcastLanes(in[C])) ^ columnSigns<C>())),
         ...);
        return scale * sum;
    }
};

}  // namespace Orvo
