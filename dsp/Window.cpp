#include "dsp/Window.h"

#include <cmath>
#include <numbers>

namespace Orvo {

namespace {

constexpr double PI = std::numbers::pi;

// Parabolic sine approximation used by the sinc window, good on -pi..pi.
double fastSin(double f) {
    const double g = (1.2732395 - 0.4052847 * std::fabs(f)) * f;
    return g + 0.225 * g * (std::fabs(g) - 1.0);
}

// Value of window `type` at index i, or NaN for a type that writes nothing.
double windowValue(int type, int i, int n) {
    const double m = static_cast<double>(n);
    const double x = static_cast<double>(i);
    // A one-point window has no span; its single value is the window's peak.
    const double c = n > 1 ? 2.0 * PI / (m - 1.0) : 0.0;
    switch (type) {
        case -2:
        case -1:
            return 1.0;
        case 0: {
            const double f = PI / (m + 1.0) * (2.0 * x + 1.0 - m);
            if (std::fabs(f) < 1e-5) return 1.0;
            return std::pow(fastSin(f) / f, 5.0);
        }
        case 1:
            return 0.5 * (1.0 - std::cos(2.0 * PI * x / (m + 1.0)));
        case 2:
            return 0.54 - 0.46 * std::cos(2.0 * PI * (x + 1.0) / (m + 1.0));
        case 3: {
            const double f = 5.4366 / (m + 1.0) * (x + 1.0 - (m + 1.0) / 2.0);
            return std::exp(-f * f);
        }
        case 4: {
            const double k = x + 1.0;
            return 0.402 - 0.498 * std::cos(2.0 * PI * k / (m + 1.0)) +
                   0.098 * std::cos(4.0 * PI * k / (m + 1.0)) +
                   0.001 * std::cos(6.0 * PI * k / (m + 1.0));
        }
        case 6:
            return n > 1 ? std::sin(PI * x / (m - 1.0)) : 1.0;
        case 7:
            return n > 1 ? 0.5 * (1.0 - std::cos(c * x)) : 1.0;
        case 8:
            return 1.0 - std::fabs(2.0 / m * (x + (1.0 - m) / 2.0));
        case 9:
            return n > 1 ? 0.42 - 0.5 * std::cos(c * x) + 0.08 * std::cos(2.0 * c * x) : 1.0;
        case 10:
            return n > 1 ? 0.35875 - 0.48829 * std::cos(c * x) + 0.14128 * std::cos(2.0 * c * x) -
                               0.01168 * std::cos(3.0 * c * x)
                         : 1.0;
        default:
            return std::nan("");
    }
}

}  // namespace

void makeWindow(float* out, int n, int type) {
    if (out == nullptr || n <= 0) return;
    if (std::isnan(windowValue(type, 0, n))) return;
    const int h = n / 2;
    // Types 1-4 are defined on the first half only; computing up to the centre also covers
    // the middle point of an odd length, which the mirror does not reach.
    const bool halfOnly = type >= 1 && type <= 4;
    const int count = halfOnly ? n - h : n;
    for (int i = 0; i < count; ++i) out[i] = static_cast<float>(windowValue(type, i, n));
    for (int i = 0; i < h; ++i) out[n - 1 - i] = out[i];
}

}  // namespace Orvo
