/*
 * Computes 201 rows of exponential curves and, row for row, the logarithmic curves that undo them.
 * The arrays are local to this file and reach other code through const references, which read as
 * zeros until buildCurveTables has run.
 */
#include "dsp/CurveTables.h"

#include <cmath>

namespace {

// Written only by buildCurveTables; everything else reads the const views.
CurveTable expCurveStorage{};
CurveTable logCurveStorage{};

}  // namespace

const CurveTable& expCurveTable = expCurveStorage;
const CurveTable& logCurveTable = logCurveStorage;

namespace {

// Everything here is single precision on purpose: readers depend on these exact values.
constexpr float ROW_STEP = 0.01f;
constexpr float SHAPE_SCALE = 6.2f;
constexpr float POINT_STEP = 0.0009765625f;  // 1/1024

float rowD(int row) {
    return static_cast<float>(row) * ROW_STEP;
}

void fillLinearRow(float* out) {
    for (int j = 0; j < CURVE_LAST_POINT; ++j) out[j] = static_cast<float>(j) * POINT_STEP;
    out[CURVE_LAST_POINT] = 1.0f;
}

// Point j is (e^(k * j / 1024) - 1) / (e^k - 1), which runs from 0 to 1. Row 200 has k = 6.2 and
// is at about 0.043 halfway; row 0 has k = -6.2 and is at about 0.957.
void fillExpRow(int row, float* out) {
    const float d = rowD(row);
    // Row 100 rounds to exactly 1 here. Its k would be 0 and the formula below 0 / 0, so it is
    // filled as a straight line.
    if (d == 1.0f) {
        fillLinearRow(out);
        return;
    }
    const float k = (d - 1.0f) * SHAPE_SCALE;
    const float m = std::exp(k) - 1.0f;
    const float kStep = k * POINT_STEP;
    for (int j = 0; j < CURVE_POINTS; ++j) {
        out[j] = (std::exp(static_cast<float>(j) * kStep) - 1.0f) / m;
    }
}

void fillLogRow(int row, float* out) {
    const float d = rowD(row);
    if (d == 1.0f) {
        fillLinearRow(out);
        return;
    }
    const float k = (d - 1.0f) * SHAPE_SCALE;
    const float m = std::exp(k) - 1.0f;
    const float invM = 1.0f / m;
    const float invScale = 1.0f / SHAPE_SCALE;
    const float dMinusOne = d - 1.0f;
    for (int j = 0; j < CURVE_POINTS; ++j) {
        const float y = static_cast<float>(j) * POINT_STEP;
        // Equals log(1 + y * m) / k, the inverse of the exponential row: in row 200, y = 0.043
        // gives back about 0.5.
        out[j] = std::log((invM + y) * m) * invScale / dMinusOne;
    }
}

}  // namespace

void buildCurveTables() {
    for (int r = 0; r < CURVE_ROWS; ++r) {
        fillExpRow(r, expCurveStorage.data() + static_cast<std::size_t>(r) * CURVE_POINTS);
    }
    for (int r = 0; r < CURVE_ROWS; ++r) {
        fillLogRow(r, logCurveStorage.data() + static_cast<std::size_t>(r) * CURVE_POINTS);
    }
}
