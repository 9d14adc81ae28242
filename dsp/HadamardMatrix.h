// Sylvester-ordered Hadamard matrix of +1/-1 entries for the diffusion network's mixing.
#pragma once

#include <array>
#include <bit>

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

    // out = scale x H x in.
    void multiply(const std::array<float, N>& in, std::array<float, N>& out, float scale) const {
        for (int r = 0; r < N; ++r) {
            float sum = 0.0f;
            for (int c = 0; c < N; ++c) sum += static_cast<float>(rows_[r][c]) * in[c];
            out[r] = scale * sum;
        }
    }

    std::array<std::array<int, N>, N> rows_{};
};

}  // namespace Orvo
