// Note velocity to envelope factor: three rising curves (soft, medium, hard) and the factor.
#pragma once

#include <array>
#include <cstdint>

namespace velocity_curves {

constexpr int ROWS = 3;
constexpr int POINTS = 128;

// A row rises linearly from 1/127 by `step` up to `knee`, then ever faster through the
// telling points to 1.0 at `fullFrom`.
struct CurveShape {
    float step;
    int knee;
    std::array<int, 3> at;        // velocities of the telling points above the knee
    std::array<float, 3> values;  // their values (0 marks an unused point)
    int fullFrom;
};

constexpr std::array<CurveShape, ROWS> SHAPES{{
    {0.0038403f, 58, {64, 96, 112}, {0.2580018f, 0.5480006f, 0.8219129f}, 120},
    {0.0030894f, 65, {96, 112, 0}, {0.3673718f, 0.6867334f, 0.0f}, 121},
    {0.0019555f, 89, {96, 112, 0}, {0.2237133f, 0.5285833f, 0.0f}, 122},
}};

constexpr float FLOOR = 1.0f / 127.0f;

// Above the knee each run between two knots (knee, telling points, end) takes steps that grow
// linearly; each run's first step is larger than the step before it, so the curve rises ever
// faster and meets every knot exactly.
constexpr std::array<float, POINTS> buildRow(const CurveShape& s) {
    std::array<float, POINTS> row{};
    std::array<int, 5> kx{};
    std::array<double, 5> ky{};
    int n = 0;
    kx[n] = s.knee;
    ky[n] = FLOOR + static_cast<double>(s.step) * s.knee;
    ++n;
    for (int i = 0; i < 3; ++i) {
        if (s.values[i] > 0.0f) {
            kx[n] = s.at[i];
            ky[n] = s.values[i];
            ++n;
        }
    }
    kx[n] = s.fullFrom;
    ky[n] = 1.0;
    ++n;

    for (int v = 0; v <= s.knee; ++v) row[v] = static_cast<float>(FLOOR + double(s.step) * v);
    for (int v = s.fullFrom; v < POINTS; ++v) row[v] = 1.0f;

    double lastStep = s.step;
    for (int k = 0; k + 1 < n; ++k) {
        const int steps = kx[k + 1] - kx[k];
        const double mean = (ky[k + 1] - ky[k]) / steps;
        // The first step lies between the step before and the mean; the run's last step is
        // then 2 x mean - first, which must stay below the next run's mean.
        double low = lastStep;
        if (k + 2 < n) {
            const double nextMean = (ky[k + 2] - ky[k + 1]) / (kx[k + 2] - kx[k + 1]);
            if (2.0 * mean - nextMean > low) low = 2.0 * mean - nextMean;
        }
        const double first = steps > 1 ? (low + mean) / 2.0 : mean;
        const double growth = steps > 1 ? 2.0 * (mean - first) / (steps - 1) : 0.0;
        for (int j = 1; j < steps; ++j) {
            row[kx[k] + j] = static_cast<float>(ky[k] + j * first + growth * j * (j - 1) / 2.0);
        }
        row[kx[k + 1]] = static_cast<float>(ky[k + 1]);
        lastStep = first + growth * (steps - 1);
    }
    return row;
}

constexpr std::array<std::array<float, POINTS>, ROWS> TABLE{
    buildRow(SHAPES[0]), buildRow(SHAPES[1]), buildRow(SHAPES[2])};

// 1 + amount x (curve - 1) before limiting; an unknown row reads the medium curve.
inline float unlimitedFactor(unsigned row, unsigned velocity, float amount) {
    const auto& curve = TABLE[row < ROWS ? row : 1];
    return 1.0f + amount * (curve[velocity & 0x7F] - 1.0f);
}

// The factor limited to 0..1.
inline float factor(unsigned row, unsigned velocity, float amount) {
    const float f = unlimitedFactor(row, velocity, amount);
    if (!(f > 0.0f)) return 0.0f;  // also catches a non-number amount
    return f > 1.0f ? 1.0f : f;
}

}  // namespace velocity_curves
