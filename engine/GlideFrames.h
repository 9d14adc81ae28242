// A period of glide: the per-frame step sizes four frames at a time, then the glide itself,
// which depends on the frame before, one frame at a time.
#pragma once

#include <array>
#include <cmath>
#include <cstring>
#include <span>

#include "contracts/SystemConstants.h"
#include "dsp/Glide.h"
#include "dsp/Lanes.h"
#include "engine/VoiceFrame.h"

namespace glide_detail {

// Every lane's bits and-ed together: all ones when every lane is.
inline int allLanes(Orvo::IntLanes m) {
    m &= __builtin_shufflevector(m, m, 2, 3, 0, 1);
    m &= __builtin_shufflevector(m, m, 1, 0, 3, 2);
    return m[0];
}

// The constant-rate glide of a period where no frame can arrive: every time is above 0 (timed
// all ones), the steps are not below 0 and add up to sum's lanes, and every target lies on one
// side beyond the whole period's reach from g, with a margin far above the rounding of the
// running note, of its distance to the target and of the sums. Then each frame takes its whole
// step toward the targets: writes the frames' notes, in the frame-by-frame order of additions,
// and returns true; otherwise writes nothing and returns false.
inline bool moveEveryFrame(float g, Orvo::FloatLanes sum, Orvo::IntLanes timed,
                           std::span<const float, FRAMES_PER_PERIOD> targets,
                           std::span<const float, FRAMES_PER_PERIOD> steps,
                           std::span<float, FRAMES_PER_PERIOD> out) {
    using Orvo::FloatLanes;
    using Orvo::IntLanes;
    constexpr int F = FRAMES_PER_PERIOD;
    const double total = static_cast<double>(sum[0]) + sum[1] + sum[2] + sum[3];
    const double reach =
        total * (1.0 + 0x1p-12) + (std::fabs(static_cast<double>(g)) + total) * 0x1p-12;
    // NaN and infinite steps or notes end here.
    if (!(reach < 1.0e30)) return false;
    const auto above = static_cast<float>(static_cast<double>(g) + reach);
    const auto below = static_cast<float>(static_cast<double>(g) - reach);
    IntLanes up = timed;
    IntLanes down = timed;
#pragma GCC unroll 6
    for (int f = 0; f < F; f += Orvo::LANES) {
        FloatLanes t;
        std::memcpy(&t, targets.data() + f, sizeof t);
        up &= t > above;
        down &= t < below;
    }
    const bool rises = allLanes(up) != 0;
    if (!rises && allLanes(down) == 0) return false;
    if (rises) {
#pragma GCC unroll 24
        for (std::size_t f = 0; f < F; ++f) {
            g += steps[f];
            out[f] = g;
        }
    } else {
        // Falling adds the negated step, as the frame-by-frame step does.
#pragma GCC unroll 24
        for (std::size_t f = 0; f < F; ++f) {
            g += -steps[f];
            out[f] = g;
        }
    }
    return true;
}

}  // namespace glide_detail

// FRAMES_PER_PERIOD calls of stepGlide, bit for bit: frame f glides toward targets[f] with the
// time times[f], out[f] is its glided note.
inline void glideFrames(Orvo::Glide& glide, std::span<const float, FRAMES_PER_PERIOD> targets,
                        std::span<const float, FRAMES_PER_PERIOD> times,
                        std::span<float, FRAMES_PER_PERIOD> out) {
    using Orvo::FloatLanes;
    constexpr int F = FRAMES_PER_PERIOD;
    static_assert(F % Orvo::LANES == 0);
    // The constant-time step depends on the distance the last new target left, so that type
    // and any unknown one take the frame-by-frame step.
    if (glide.type_ != Orvo::Glide::CONSTANT_RATE && glide.type_ != Orvo::Glide::EXPONENTIAL) {
        for (std::size_t f = 0; f < F; ++f) out[f] = stepGlide(glide, targets[f], times[f]);
        return;
    }
    // What stepGlide computes from the time alone: the constant-rate step or the exponential
    // coefficient; for the constant rate also the steps' sums and whether every time is above 0.
    std::array<float, F> factors;
    const bool rate = glide.type_ == Orvo::Glide::CONSTANT_RATE;
    const float perTime = glide.scale_ * glide.samplePeriod_;
    FloatLanes sum{};
    Orvo::IntLanes timed = ~Orvo::IntLanes{};
    if (rate) {
#pragma GCC unroll 6
        for (int f = 0; f < F; f += Orvo::LANES) {
            FloatLanes t;
            std::memcpy(&t, times.data() + f, sizeof t);
            const FloatLanes k = perTime / t;
            sum += k;
            timed &= t > 0.0f;
            std::memcpy(factors.data() + f, &k, sizeof k);
        }
    } else {
        for (int f = 0; f < F; f += Orvo::LANES) {
            FloatLanes t;
            std::memcpy(&t, times.data() + f, sizeof t);
            // clampUnit on lanes: the max takes NaN and negatives to 0.
            const FloatLanes k =
                Orvo::minLanes(Orvo::maxLanes(0.0014f / (0.0014f + t * 12.0f), FloatLanes{}),
                               Orvo::broadcastLanes(1.0f));
            std::memcpy(factors.data() + f, &k, sizeof k);
        }
    }
    float g = glide.currentNote_;
    // A step is perTime / time, so none is below 0 once perTime is not.
    if (rate && perTime >= 0.0f &&
        glide_detail::moveEveryFrame(g, sum, timed, targets, factors, out)) {
        g = out[F - 1];
    } else if (rate) {
        for (std::size_t f = 0; f < F; ++f) {
            const float t = targets[f];
            const float step = factors[f];
            // A zero time jumps; checking it first also keeps 0 / 0 out of the note.
            if (!(times[f] > 0.0f) || step >= std::fabs(g - t)) {
                g = t;
            } else {
                g += t > g ? step : -step;
            }
            out[f] = g;
        }
    } else {
        float state = glide.state_;
        for (std::size_t f = 0; f < F; ++f) {
            state += factors[f] * (targets[f] - state);
            out[f] = state;
        }
        glide.state_ = state;
        g = state;
    }
    glide.time_ = times[F - 1];
    glide.currentNote_ = g;
}
