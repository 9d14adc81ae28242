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
    // coefficient.
    std::array<float, F> factors;
    const bool rate = glide.type_ == Orvo::Glide::CONSTANT_RATE;
    const float perTime = glide.scale_ * glide.samplePeriod_;
    for (int f = 0; f < F; f += Orvo::LANES) {
        FloatLanes t;
        std::memcpy(&t, times.data() + f, sizeof t);
        FloatLanes k;
        if (rate) {
            k = perTime / t;
        } else {
            // clampUnit on lanes: the max takes NaN and negatives to 0.
            k = Orvo::minLanes(Orvo::maxLanes(0.0014f / (0.0014f + t * 12.0f), FloatLanes{}),
                               Orvo::broadcastLanes(1.0f));
        }
        std::memcpy(factors.data() + f, &k, sizeof k);
    }
    float g = glide.currentNote_;
    if (rate) {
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
