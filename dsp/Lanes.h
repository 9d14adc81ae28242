// Four floats or ints handled as one value, so four independent lines run in one instruction.
#pragma once

#include <array>
#include <cstring>

#if defined(__SSE__)
#include <xmmintrin.h>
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

}  // namespace Orvo
