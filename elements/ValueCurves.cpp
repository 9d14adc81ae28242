/*
 * Shapes knob travel with exponential and logarithmic curves and undoes the shaping in direction
 * 1. The unipolar curves shape x first and then scale it to min..max. The bipolar ones scale first
 * and shape the result, mirroring the negative half so that the logarithm's argument stays
 * positive, and limit the halves separately so that neither crosses zero.
 */
#include "elements/ValueCurves.h"

#include <cmath>

namespace {

// Limits like the curve tables expect: NaN passes through unchanged.
float limit(float v, float lo, float hi) {
    if (v < lo) return lo;
    if (v > hi) return hi;
    return v;
}

}  // namespace

float expTaperCurve(int direction, float x, float min, float max) {
    if (direction == 0) {
        // The raw curve runs from about -0.003 to 1.016, so the limit makes both ends exact. At x
        // 0.5 it gives about 0.29 of the range.
        return min + limit(std::exp(1.8f * x - 1.6f) - 0.205f, 0.0f, 1.0f) * (max - min);
    }
    return (std::log((x - min) / (max - min) + 0.205f) + 1.6f) * 0.5555556f;
}

float steepExpTaperCurve(int direction, float x, float min, float max) {
    if (direction == 0) {
        // Much flatter at the start than expTaperCurve: x 0.5 reaches only about 0.07 of the
        // range.
        const float raw = 0.003f * std::exp(5.2f * x + 0.66f) - 0.006f;
        return min + limit(raw, 0.0f, 1.0f) * (max - min);
    }
    return (std::log(((x - min) / (max - min) + 0.006f) * 333.33334f) - 0.66f) * 0.1923077f;
}

float wideBipolarLogTaperCurve(int direction, float x, float min, float max) {
    if (direction == 0) {
        const float t = min + (max - min) * x;
        // For -1..1, x 0.75 gives t 0.5 and a result of about 0.79; t -0.5 gives about -0.79.
        if (t > 0.0f) return limit((std::log(0.1f + 2.3f * t) + 2.3f) * 0.31496063f, 0.0f, max);
        return limit((-2.3f - std::log(0.1f - 2.3f * t)) * 0.31496063f, min, 0.0f);
    }
    const float y = x > 0.0f ? (std::exp(3.175f * x - 2.3f) - 0.1f) * 0.43478262f
                             : (0.1f - std::exp(-3.175f * x - 2.3f)) * 0.43478262f;
    return limit((y - min) / (max - min), min, max);
}

float bipolarLogTaperCurve(int direction, float x, float min, float max) {
    if (direction == 0) {
        const float t = min + (max - min) * x;
        if (t > 0.0f) return limit((std::log(t + 0.202f) + 1.6f) * 0.5617977f, 0.0f, max);
        return limit((-1.6f - std::log(0.202f - t)) * 0.5617977f, min, 0.0f);
    }
    const float y =
        x > 0.0f ? std::exp(1.78f * x - 1.6f) - 0.202f : 0.202f - std::exp(-1.78f * x - 1.6f);
    return (y - min) / (max - min);
}

float bipolarExpTaperCurve(int direction, float x, float min, float max) {
    if (direction == 0) {
        const float t = min + (max - min) * x;
        if (t > 0.0f) return limit(std::exp(1.8f * t - 1.6f) - 0.202f, 0.0f, max);
        return limit(0.202f - std::exp(-1.8f * t - 1.6f), min, 0.0f);
    }
    // The reciprocal inside the logarithm flips its sign, which mirrors the positive half: -0.2946
    // leads back to about -0.5.
    const float y = x > 0.0f ? (std::log(x + 0.202f) + 1.6f) * 0.5555556f
                             : (std::log(-1.0f / (x - 0.202f)) - 1.6f) * 0.5555556f;
    return limit((y - min) / (max - min), min, max);
}
