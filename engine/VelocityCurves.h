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

constexpr std::array<float, POINTS> buildRow(const CurveShape& s) {
    std::array<float, POINTS> row{};
    // Knots: knee, the telling points, the end; monotone cubic between them.
    std::array<double, 5> kx{};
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

    std::array<double, 5> secant{};
    for (int i = 0; i + 1 < n; ++i) secant[i] = (ky[i + 1] - ky[i]) / (kx[i + 1] - kx[i]);
    std::array<double, 5> slope{};
    slope[0] = s.step;  // continue the straight part smoothly
    for (int i = 1; i + 1 < n; ++i) {
        const double a = secant[i - 1];
        const double b = secant[i];
        slope[i] = (a > 0 && b > 0) ? 2.0 * a * b / (a + b) : 0.0;
    }
    slope[n - 1] = secant[n - 2];

    for (int v = 0; v < POINTS; ++v) {
        double y = 1.0;
        if (v <= s.knee) {
            y = FLOOR + static_cast<double>(s.step) * v;
        } else if (v < s.fullFrom) {
            int seg = 0;
            while (seg + 2 < n && v > kx[seg + 1]) ++seg;
            const double h = kx[seg + 1] - kx[seg];
            const double t = (v - kx[seg]) / h;
            const double t2 = t * t;
            const double t3 = t2 * t;
            y = (2 * t3 - 3 * t2 + 1) * ky[seg] + (t3 - 2 * t2 + t) * h * slope[seg] +
                (-2 * t3 + 3 * t2) * ky[seg + 1] + (t3 - t2) * h * slope[seg + 1];
        }
        row[v] = static_cast<float>(y);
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
