// One-input shaping functions of the modulation map.
#include "engine/ModMapShape.h"

#include <algorithm>
#include <limits>

#include "engine/ModMapRows.h"

namespace {

float stepFor(float base, float c) {
    return c != 0.0f ? base / (c * c) : std::numeric_limits<float>::infinity();
}

}  // namespace

ModMapCurves engineModMapCurves() {
    return {modMapExpCurve, modMapLogCurve};
}

ModMapShaper::ModMapShaper(int function, bool bipolar, float c, const ModMapCurves& curves)
    : function_(function),
      bipolar_(bipolar),
      c_(c),
      limit_(bipolar ? 2.0f * c - 1.0f : c),
      slewStep_(stepFor(SLEW_STEP, c)),
      fadeStep_(stepFor(FADE_STEP, c)),
      curves_(&curves) {
    if (bipolar) {
        clipLow_ = -c;
        clipHigh_ = c;
    } else {
        const float e = 0.5f + 0.5f * c;
        clipLow_ = 1.0f - e;
        clipHigh_ = e;
    }
}

float ModMapShaper::operator()(float& state, float x, float fadeDirection) const {
    using F = ModMapFunction;
    switch (static_cast<F>(function_)) {
        case F::None:
            return x;
        case F::Slew: {
            state += std::clamp(x - state, -slewStep_, slewStep_);
            return state;
        }
        case F::Cubic:
            return (1.0f - c_ + c_ * x * x) * x;
        case F::Exp:
            return modMapShape(curves_->exp, x, c_);
        case F::Log:
            return modMapShape(curves_->log, x, c_);
        case F::Comp:
            return x >= limit_ ? 1.0f : (bipolar_ ? -1.0f : 0.0f);
        case F::MaxClip:
            return std::min(x, limit_);
        case F::MinClip:
            return std::max(x, limit_);
        case F::SymClip:
            // Written out: a negative parameter turns the window over, which std::clamp forbids.
            return std::min(std::max(x, clipLow_), clipHigh_);
        case F::Scale:
            return 7.0f * c_ * x;
        case F::FadeA:
        case F::FadeD:
        case F::FadeR:
        case F::FadeAR: {
            const float y = x * state;
            if (fadeDirection != 0.0f) {
                state = std::clamp(state + fadeDirection * fadeStep_, 0.0f, 1.0f);
            }
            return y;
        }
        default:
            return 0.0f;
    }
}

float modMapShapeSample(int function, bool bipolar, float& state, float x, float c,
                        float fadeDirection, const ModMapCurves& curves) {
    return ModMapShaper(function, bipolar, c, curves)(state, x, fadeDirection);
}
