// Exponential and logarithmic envelope curve tables, and the one reader envelopes and elements
// share.
#pragma once

#include <algorithm>
#include <array>
#include <cmath>
#include <cstddef>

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
