// One-input shaping functions of the modulation map.
#include "engine/ModMapShape.h"

#include <algorithm>
#include <limits>

#include "contracts/SystemConstants.h"
#include "engine/ModMapRows.h"

namespace {

// The step grows as the parameter shrinks, by its square: c = 0.5 gives four times the base step,
// and the sign of c has no effect.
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
        // The unipolar window is centred on 0.5: c = 0.5 gives e = 0.75 and the window 0.25..0.75,
        // c = 1 the whole 0..1.
        const float e = 0.5f + 0.5f * c;
        clipLow_ = 1.0f - e;
        clipHigh_ = e;
    }
}

// The function is chosen once per block, outside the frame loops.
void ModMapShaper::shapeRow(float& state, const float* in, float* out, float fadeDirection) const {
    const float c = c_;
    const auto each = [&](auto f) {
        for (int k = 0; k < FRAMES_PER_PERIOD; ++k) out[k] = f(in[k]);
    };
    using F = ModMapFunction;
    switch (static_cast<F>(function_)) {
        case F::None:
            each([](float x) { return x; });
            break;
        case F::Slew:
            // Each output becomes the next frame's state. At c = 1 a jump of 1.0 takes about
            // 960,000 frames; an infinite step lets the full difference through.
            each([&](float x) { return state += std::clamp(x - state, -slewStep_, slewStep_); });
            break;
        case F::Cubic:
            // An input of 1 stays 1 whatever c is. At c = 1 the result is x cubed, so 0.5 gives
            // 0.125.
            each([c](float x) { return (1.0f - c + c * x * x) * x; });
            break;
        case F::Exp:
            each([&](float x) { return modMapShape(curves_->exp, x, c); });
            break;
        case F::Log:
            each([&](float x) { return modMapShape(curves_->log, x, c); });
            break;
        case F::Comp: {
            const float below = bipolar_ ? -1.0f : 0.0f;
            each([&](float x) { return x >= limit_ ? 1.0f : below; });
            break;
        }
        case F::MaxClip:
            each([&](float x) { return std::min(x, limit_); });
            break;
        case F::MinClip:
            each([&](float x) { return std::max(x, limit_); });
            break;
        case F::SymClip:
            // Written out: a negative parameter turns the window over, which std::clamp forbids.
            each([&](float x) { return std::min(std::max(x, clipLow_), clipHigh_); });
            break;
        case F::Scale:
            each([c](float x) { return 7.0f * c * x; });
            break;
        case F::FadeA:
        case F::FadeD:
        case F::FadeR:
        case F::FadeAR:
            // A held fade needs its own branch: 0 times an infinite step would be NaN and spoil
            // the state.
            if (fadeDirection == 0.0f) {
                each([&](float x) { return x * state; });
            } else {
                const float step = fadeDirection * fadeStep_;
                each([&](float x) {
                    // The level is used before it moves, so the first frame carries the level the
                    // last block left.
                    const float y = x * state;
                    state = std::clamp(state + step, 0.0f, 1.0f);
                    return y;
                });
            }
            break;
        default:
            each([](float) { return 0.0f; });
            break;
    }
}
