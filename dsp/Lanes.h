// Four floats or ints handled as one value, so four independent lines run in one instruction.
#pragma once

#include <array>
#include <cstdint>
#include <cstring>

#if defined(__SSE__)
#include <xmmintrin.h>
#endif
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace Orvo {

// GCC vector types: SSE on the host, NEON on the board, plain IEEE single arithmetic per lane
// (the same bits as the scalar code, since contraction is off).
typedef float FloatLanes __attribute__((vector_size(16)));
typedef int IntLanes __attribute__((vector_size(16)));
inline constexpr int LANES = 4;

inline FloatLanes loadLanes(const std::array<float, LANES>& a) {
    FloatLanes v;
    std::memcpy(&v, a.data(), sizeof v);
    return v;
}
inline IntLanes loadLanes(const std::array<int, LANES>& a) {
    IntLanes v;
    std::memcpy(&v, a.data(), sizeof v);
    return v;
}
inline void storeLanes(std::array<float, LANES>& a, FloatLanes v) {
    std::memcpy(a.data(), &v, sizeof v);
}
inline void storeLanes(std::array<int, LANES>& a, IntLanes v) {
    std::memcpy(a.data(), &v, sizeof v);
}
inline FloatLanes broadcastLanes(float x) {
    return FloatLanes{x, x, x, x};
}

// a > b ? a : b on each lane, so b when either is NaN or both are zeros: the scalar idiom's
// exact result, in one instruction where the machine has one that means the same.
inline FloatLanes maxLanes(FloatLanes a, FloatLanes b) {
#if defined(__SSE__)
    return _mm_max_ps(a, b);
#else
    return a > b ? a : b;
#endif
}
// a < b ? a : b on each lane.
inline FloatLanes minLanes(FloatLanes a, FloatLanes b) {
#if defined(__SSE__)
    return _mm_min_ps(a, b);
#else
    return a < b ? a : b;
#endif
}

// 16-bit word K (0..7) of the lanes, zero-extended; word 2k is the low half of lane k (the
// lanes in memory order). One instruction on SSE2, and no store to take a lane out.
template <int K>
inline int laneWord(IntLanes v) {
    static_assert(K >= 0 && K < 2 * LANES);
#if defined(__SSE2__)
    return _mm_extract_epi16(reinterpret_cast<__m128i>(v), K);
#else
    std::array<std::uint16_t, 2 * LANES> w;
    std::memcpy(w.data(), &v, sizeof v);
    return w[K];
#endif
}
// v with its 16-bit word K replaced by the low 16 bits of x; on SSE2 one instruction that can
// read x straight from memory.
template <int K>
inline IntLanes withLaneWord(IntLanes v, int x) {
    static_assert(K >= 0 && K < 2 * LANES);
#if defined(__SSE2__)
    return reinterpret_cast<IntLanes>(_mm_insert_epi16(reinterpret_cast<__m128i>(v), x, K));
#else
    std::array<std::uint16_t, 2 * LANES> w;
    std::memcpy(w.data(), &v, sizeof v);
    w[K] = static_cast<std::uint16_t>(x);
    std::memcpy(&v, w.data(), sizeof v);
    return v;
#endif
}

// Eight 16-bit words, as a record in memory holds them.
typedef std::uint16_t WordLanes __attribute__((vector_size(16)));

// The low 16 bits of a's lanes then b's, in lane order: the wrap of a narrowing cast, whatever
// the lanes hold. On SSE2 each lane is sign-extended from its low half, then packed.
inline WordLanes lowWords(IntLanes a, IntLanes b) {
#if defined(__SSE2__)
    const __m128i x = reinterpret_cast<__m128i>((a << 16) >> 16);
    const __m128i y = reinterpret_cast<__m128i>((b << 16) >> 16);
    return reinterpret_cast<WordLanes>(_mm_packs_epi32(x, y));
#else
    // Word 2k is the low half of lane k (the lanes in memory order).
    return __builtin_shufflevector(reinterpret_cast<WordLanes>(a), reinterpret_cast<WordLanes>(b),
                                   0, 2, 4, 6, 8, 10, 12, 14);
#endif
}

}  // namespace Orvo
