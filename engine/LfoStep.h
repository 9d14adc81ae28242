// The LFO arithmetic shared by the voices and the timbre-wide LFOs: waveform output and phase step.
#pragma once

#include <cmath>
#include <cstdlib>

#include "dsp/BaseLFO.h"
#include "dsp/VariableWaveshapeLfoV9.h"

// Below this rate an LFO runs; at or above it the timbre LFO step reports 0 and holds the phase.
inline constexpr float TIMBRE_LFO_RATE_LIMIT_HZ = 30.0f;

// Bipolar output at the phase the previous step left (so a restart shows one step later), after
// a pending reset request. seed drives the random waveform without the C library's lock.
inline float lfoWaveOutput(Orvo::BaseLFO& lfo, unsigned& seed) {
    if (lfo.resetRequest_ != 0) {
        lfo.phaseAccumulator_ = 0.0f;
        lfo.newSample_ = 1;
        lfo.resetRequest_ = 0;
    }
    const float p = lfo.phase_;
    switch (lfo.waveform_) {
        case Orvo::BaseLFO::TRIANGLE:
            return p < 3.14159265f ? p * 0.63661975f - 1.0f : 3.0f - p * 0.63661975f;
        case Orvo::BaseLFO::SAW_DOWN:
            return 1.0f - p * 0.31830987f;
        case Orvo::BaseLFO::PULSE:
            return p < lfo.pulseWidth_ * Orvo::BaseLFO::TWO_PI ? 1.0f : -1.0f;
        case Orvo::BaseLFO::SAMPLE_AND_HOLD:
            if (lfo.newSample_ != 0) {
                lfo.heldValue_ = static_cast<float>(rand_r(&seed)) / 1073741824.0f - 1.0f;
                lfo.newSample_ = 0;
            }
            return lfo.heldValue_;
        case Orvo::BaseLFO::TABLE: {
            if (lfo.userWave_ == nullptr || !std::isfinite(p)) return 0.0f;
            const float x = p * 40.743664f;
            // Truncation is the floor for positive x in int range, without a libm call.
            const float whole = x > 0.0f && x < 2147483648.0f
                                    ? static_cast<float>(static_cast<int>(x))
                                    : std::floor(x);
            const float f = x - whole;
            // The table index modulo 256, negative wholes included (two's complement).
            const int i = static_cast<int>(whole) & 255;
            return f * lfo.userWave_[(i + 1) & 255] + (1.0f - f) * lfo.userWave_[i];
        }
        default:
            return 0.0f;
    }
}

// Advances the accumulator by one step; wraps it (new sample due) or, one-shot, holds it at 2 pi.
inline void advanceLfo(Orvo::BaseLFO& lfo) {
    constexpr float TWO_PI = Orvo::BaseLFO::TWO_PI;
    lfo.phaseAccumulator_ += lfo.rate_ * lfo.increment_ * TWO_PI;
    lfo.phase_ = lfo.phaseAccumulator_ + lfo.phaseOffset_;
    if (lfo.phase_ >= TWO_PI) {
        if (lfo.oneShot_ != 0) {
            lfo.phaseAccumulator_ = TWO_PI;
        } else {
            lfo.phaseAccumulator_ -= TWO_PI;
            lfo.newSample_ = 1;
        }
        lfo.phase_ = lfo.phaseAccumulator_ + lfo.phaseOffset_;
    }
}

// One period of a timbre-wide LFO 1 or 2: the output, or 0 with the phase held at 30 Hz or more.
inline float stepTimbreLfo(Orvo::BaseLFO& lfo, unsigned& seed) {
    if (!(lfo.rate_ < TIMBRE_LFO_RATE_LIMIT_HZ)) return 0.0f;
    const float out = lfoWaveOutput(lfo, seed);
    advanceLfo(lfo);
    return out;
}

// One period of the timbre-wide pitch LFO: a skewed triangle peaking at shape x 2 pi; 0..1 in
// one-shot mode, else -1..1. With the peak at 0 the cycle is a falling ramp that starts at 1.
inline float stepTimbrePitchLfo(Orvo::VariableWaveshapeLfoV9& lfo) {
    constexpr float TWO_PI = Orvo::BaseLFO::TWO_PI;
    if (!(lfo.rate_ < TIMBRE_LFO_RATE_LIMIT_HZ)) return 0.0f;
    if (lfo.resetRequest_ != 0) {
        lfo.resetRequest_ = 0;
        lfo.phaseAccumulator_ = 0.0f;
    }
    const float a = lfo.phaseAccumulator_;
    const float shape = lfo.shape_ > 0.0f ? (lfo.shape_ < 1.0f ? lfo.shape_ : 1.0f) : 0.0f;
    const float s = shape * TWO_PI;
    float v = 1.0f;
    if (s > 0.0f && a <= s) {
        v = a / s;
    } else if (s < TWO_PI) {
        v = (TWO_PI - a) / (TWO_PI - s);
    }
    lfo.phaseAccumulator_ += lfo.rate_ * lfo.increment_ * TWO_PI;
    if (lfo.oneShot_ != 0) {
        if (lfo.phaseAccumulator_ >= TWO_PI) lfo.phaseAccumulator_ = TWO_PI;
        return v;
    }
    if (lfo.phaseAccumulator_ >= TWO_PI) lfo.phaseAccumulator_ -= TWO_PI;
    return 2.0f * v - 1.0f;
}
