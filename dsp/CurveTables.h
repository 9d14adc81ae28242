// Exponential and logarithmic envelope curve tables, and the one reader envelopes and elements
// share.
#pragma once

#include <algorithm>
#include <array>
#include <cmath>
#include <cstddef>
#include <cstring>

#include "dsp/Lanes.h"

inline constexpr int CURVE_ROWS = 201;
inline constexpr int CURVE_POINTS = 1025;
inline constexpr int CURVE_LAST_POINT = CURVE_POINTS - 1;
inline constexpr int CURVE_LINEAR_ROW = 100;

using CurveTable = std::array<float, static_cast<std::size_t>(CURVE_ROWS) * CURVE_POINTS>;

// Row r, point j at index r * CURVE_POINTS + j. Row r has shape (r - 100) / 100; point j sits
// at progress j / 1024. Read-only once buildCurveTables() has run.
extern const CurveTable& expCurveTable;
// Per row, the inverse of the matching expCurveTable row (output level back to progress).
extern const CurveTable& logCurveTable;

// Fills both tables; must run before any reader and before any thread starts.
void buildCurveTables();

// Row of a curve shape in -1..1, quantised to steps of 0.01. Shapes outside the range (or NaN)
// are held to the nearest valid row so a stray value never reads outside the table.
inline int curveRowForShape(float shape) {
    if (std::isnan(shape)) return CURVE_LINEAR_ROW;
    const float clamped = std::clamp(shape, -1.0f, 1.0f);
    // Round half away from zero on 0..200 without a libm call: the fraction x - i is exact.
    const float x = 100.0f + clamped * 100.0f;
    const int i = static_cast<int>(x);
    return x - static_cast<float>(i) >= 0.5f ? i + 1 : i;
}

// Linear interpolation in one 1025-point row at position p (clamped to 0..1, NaN reads as 0).
inline float readCurveRow(const float* row, float p) {
    if (!(p > 0.0f)) p = 0.0f;
    if (p > 1.0f) p = 1.0f;
    const float scaled = p * 1024.0f;
    const int i = static_cast<int>(scaled);
    const int next = std::min(i + 1, CURVE_LAST_POINT);
    const float f = scaled - static_cast<float>(i);
    return (1.0f - f) * row[i] + f * row[next];
}

// First point of a row; the row index is clamped to 0..200.
inline const float* curveRow(const CurveTable& table, int row) {
    return table.data() +
           static_cast<std::size_t>(std::clamp(row, 0, CURVE_ROWS - 1)) * CURVE_POINTS;
}

// Envelope reader: the table's row for a shape, read at position p.
inline float readCurve(const CurveTable& table, float shape, float p) {
    return readCurveRow(curveRow(table, curveRowForShape(shape)), p);
}

namespace Orvo {

// readCurveRow on four lanes, each in its own row: rowStart is the offset of the lane's row in
// the table. The same operations in the same order, so the same bits.
inline FloatLanes readCurveLanes(const CurveTable& table, IntLanes rowStart, FloatLanes p) {
    typedef float PairLanes __attribute__((vector_size(8)));
    p = minLanes(broadcastLanes(1.0f), maxLanes(p, FloatLanes{}));  // NaN reads as 0
    const FloatLanes scaled = p * 1024.0f;
    const IntLanes i = __builtin_convertvector(scaled, IntLanes);
    const FloatLanes f = scaled - __builtin_convertvector(i, FloatLanes);
    // The last point has no right neighbour: its pair starts one point earlier and both ends
    // read the last point (the weight of the right end is then 0, as in the scalar read).
    const IntLanes atLast = i == CURVE_LAST_POINT;
    std::array<int, LANES> start;
    storeLanes(start, rowStart + i + atLast);
    // Through memory: one store and four loads cost fewer instructions than lane extracts.
    __asm__("" : "+m"(start));
    PairLanes pair[LANES];
    for (int k = 0; k < LANES; ++k) {
        std::memcpy(&pair[k], table.data() + start[static_cast<std::size_t>(k)], sizeof pair[k]);
    }
    const FloatLanes low = __builtin_shufflevector(pair[0], pair[1], 0, 1, 2, 3);
    const FloatLanes high = __builtin_shufflevector(pair[2], pair[3], 0, 1, 2, 3);
    const FloatLanes even = __builtin_shufflevector(low, high, 0, 2, 4, 6);
    const FloatLanes right = __builtin_shufflevector(low, high, 1, 3, 5, 7);
    const FloatLanes left = atLast ? right : even;
    return (1.0f - f) * left + f * right;
}

}  // namespace Orvo
