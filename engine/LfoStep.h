// The LFO arithmetic shared by the voices and the timbre-wide LFOs: waveform output and phase step.
#pragma once

#include <array>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "contracts/SystemConstants.h"
#include "dsp/BaseLFO.h"
#include "dsp/Lanes.h"
#include "dsp/VariableWaveshapeLfoV9.h"

#if defined(__SSE__)
#include <xmmintrin.h>
#endif

// Below this rate an LFO runs; at or above it the timbre LFO step reports 0 and holds the phase.
inline constexpr float TIMBRE_LFO_RATE_LIMIT_HZ = 30.0f;

// The user-table wave at phase p: 256 points a cycle, linear between them; 0 without a table or
// at a phase that is not finite.
inline float tableWave(const float* wave, float p) {
    if (wave == nullptr || !std::isfinite(p)) return 0.0f;
    const float x = p * 40.743664f;
    // Truncation is the floor for positive x in int range, without a libm call.
    const float whole =
        x > 0.0f && x < 2147483648.0f ? static_cast<float>(static_cast<int>(x)) : std::floor(x);
    const float f = x - whole;
    // The table index modulo 256, negative wholes included (two's complement).
    const int i = static_cast<int>(whole) & 255;
    return f * wave[(i + 1) & 255] + (1.0f - f) * wave[i];
}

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
        case Orvo::BaseLFO::TABLE:
            return tableWave(lfo.userWave_, p);
        default:
            return 0.0f;
    }
}

// A random wave whose rate knob is set to "STOP" stands still (holds its value) with the knob
// at its lowest; otherwise, and for the other waves, the rate is hz.
inline float randomWaveRate(const Orvo::BaseLFO& lfo, std::uint8_t knobIsRate, float knob,
                            float hz) {
    const bool stops = knobIsRate == 0 && lfo.waveform_ == Orvo::BaseLFO::SAMPLE_AND_HOLD;
    return stops && !(knob > 0.0f) ? 0.0f : hz;
}

// The factor on an LFO's output: the waves as computed are the "INVERT" ones (state 0).
inline float lfoPolarity(std::uint8_t invert) {
    return invert != 0 ? -1.0f : 1.0f;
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

namespace lfo_lanes {

// stepLfoPhases after the reset, DRAWS telling whether the wave is the random one.
template <bool DRAWS>
[[gnu::always_inline]] inline void stepPhases(Orvo::BaseLFO& lfo, const float* offsets,
                                              float* phases, std::uint8_t* due, int n) {
    using Orvo::FloatLanes;
    constexpr float TWO_PI = Orvo::BaseLFO::TWO_PI;
    const float step = lfo.rate_ * lfo.increment_ * TWO_PI;
    std::uint8_t newSample = lfo.newSample_;
    phases[0] = lfo.phase_;
    // Four frames at a time while no phase reaches 2 pi: the accumulator still adds one step
    // after another, so its roundings are the frame-by-frame ones (lane k takes k + 1 steps;
    // adding -0 leaves every value as it is). From the first four frames with a wrap (or a
    // one-shot hold) on, frame by frame.
    const FloatLanes step1 = Orvo::broadcastLanes(step);
    const FloatLanes step2{-0.0f, step, step, step};
    const FloatLanes step3{-0.0f, -0.0f, step, step};
    const FloatLanes step4{-0.0f, -0.0f, -0.0f, step};
    FloatLanes start = Orvo::broadcastLanes(lfo.phaseAccumulator_);
    int f = 0;
#pragma GCC unroll 6
    for (; f < n; f += Orvo::LANES) {
        const FloatLanes a = (((start + step1) + step2) + step3) + step4;
        FloatLanes offset;
        std::memcpy(&offset, offsets + f, sizeof offset);
        const FloatLanes phase = a + offset;
        // Stored before the test: the frame-by-frame step writes these phases again.
        std::memcpy(phases + f + 1, &phase, sizeof phase);
        // A NaN phase also takes the frame-by-frame step, which gives it the same bits.
#if defined(__SSE__)
        if (_mm_movemask_ps(reinterpret_cast<__m128>(phase < TWO_PI)) != 0xf) break;
#else
        const auto below = phase < TWO_PI;
        if ((below[0] & below[1] & below[2] & below[3]) == 0) break;
#endif
        start = __builtin_shufflevector(a, a, 3, 3, 3, 3);
        if constexpr (DRAWS) {
            due[f] = newSample;
            due[f + 1] = 0;
            due[f + 2] = 0;
            due[f + 3] = 0;
            newSample = 0;
        }
    }
    float accumulator = start[0];
    for (; f < n; ++f) {
        if constexpr (DRAWS) {
            due[f] = newSample;
            newSample = 0;
        }
        accumulator += step;
        float phase = accumulator + offsets[f];
        if (phase >= TWO_PI) {
            if (lfo.oneShot_ != 0) {
                accumulator = TWO_PI;
            } else {
                accumulator -= TWO_PI;
                newSample = 1;
            }
            phase = accumulator + offsets[f];
        }
        phases[f + 1] = phase;
    }
    lfo.phaseAccumulator_ = accumulator;
    lfo.phase_ = phases[n];
    lfo.newSample_ = newSample;
}

}  // namespace lfo_lanes

// n frames of an LFO 1 or 2 as n rounds of lfoWaveOutput then advanceLfo step it, n a multiple
// of four, offsets[f] being the phase offset of frame f's step: phases[0] is the phase the
// period starts from and phases[f + 1] the phase frame f's step leaves (n + 1 entries), so frame
// f's output reads phases[f]. For the random wave only, due[f] says whether a new sample is due
// at frame f (its draw clears the flag); other waves leave due alone.
inline void stepLfoPhases(Orvo::BaseLFO& lfo, const float* offsets, float* phases,
                          std::uint8_t* due, int n) {
    if (lfo.resetRequest_ != 0) {
        lfo.phaseAccumulator_ = 0.0f;
        lfo.newSample_ = 1;
        lfo.resetRequest_ = 0;
    }
    if (lfo.waveform_ == Orvo::BaseLFO::SAMPLE_AND_HOLD) {
        lfo_lanes::stepPhases<true>(lfo, offsets, phases, due, n);
    } else {
        lfo_lanes::stepPhases<false>(lfo, offsets, phases, due, n);
    }
}

// The random wave's output of one frame whose new-sample flag (from stepLfoPhases) is due.
// Frames and LFOs draw in the order the frame-by-frame steps would, as they share the seed.
inline float drawLfoSample(Orvo::BaseLFO& lfo, std::uint8_t due, unsigned& seed) {
    if (due != 0) lfo.heldValue_ = static_cast<float>(rand_r(&seed)) / 1073741824.0f - 1.0f;
    return lfo.heldValue_;
}

namespace lfo_lanes {

// out[0..n) = wave(phases[0..n)), four frames at a time.
template <class Wave>
inline void mapLanes(const float* phases, float* out, int n, Wave wave) {
#pragma GCC unroll 6
    for (int first = 0; first < n; first += Orvo::LANES) {
        Orvo::FloatLanes p;
        std::memcpy(&p, phases + first, sizeof p);
        const Orvo::FloatLanes y = wave(p);
        std::memcpy(out + first, &y, sizeof y);
    }
}

// wave[i] and wave[i + 1] as the low and high halves of one 64-bit load.
inline double pointPair(const float* wave, int i) {
    double pair;
    std::memcpy(&pair, wave + i, sizeof pair);
    return pair;
}

// tableWave on each of four phases; out of line, as the lane path below takes nearly all.
[[gnu::noinline, gnu::cold]] inline Orvo::FloatLanes tableWaveEachLane(const float* wave,
                                                                       Orvo::FloatLanes p) {
    Orvo::FloatLanes y;
    for (int k = 0; k < Orvo::LANES; ++k) y[k] = tableWave(wave, p[k]);
    return y;
}

// tableWave on four phases.
[[gnu::always_inline]] inline Orvo::FloatLanes tableLanes(const float* wave, Orvo::FloatLanes p) {
    using Orvo::FloatLanes;
    using Orvo::IntLanes;
    const FloatLanes x = p * 40.743664f;
#if defined(__SSE2__)
    // Truncation converts NaN and values out of int range to INT_MIN, so a positive whole is an x
    // of 1 up to 2^31, where truncation is the floor. A lane below 1 takes the scalar path.
    const auto whole = reinterpret_cast<IntLanes>(_mm_cvttps_epi32(x));
    const IntLanes i = whole & 255;
    // A lane at the last point reads the first as its next one: the scalar path too.
    const IntLanes pairsAdjacent = (whole > 0) & (i < 255);
    if (_mm_movemask_ps(reinterpret_cast<__m128>(pairsAdjacent)) == 0xf) {
        const FloatLanes f = x - __builtin_convertvector(whole, FloatLanes);
        typedef double PairLanes __attribute__((vector_size(16)));
        const PairLanes pairs01{pointPair(wave, Orvo::laneWord<0>(i)),
                                pointPair(wave, Orvo::laneWord<2>(i))};
        const PairLanes pairs23{pointPair(wave, Orvo::laneWord<4>(i)),
                                pointPair(wave, Orvo::laneWord<6>(i))};
        const auto points01 = reinterpret_cast<FloatLanes>(pairs01);
        const auto points23 = reinterpret_cast<FloatLanes>(pairs23);
        const FloatLanes low = __builtin_shufflevector(points01, points23, 0, 2, 4, 6);
        const FloatLanes high = __builtin_shufflevector(points01, points23, 1, 3, 5, 7);
        return f * high + (1.0f - f) * low;
    }
#endif
    // Phases below one point, negative, huge or not finite, and lanes at the last point.
    return tableWaveEachLane(wave, p);
}

}  // namespace lfo_lanes

// lfoWaveOutput at phases[0..n), n a multiple of four, the wave four frames at a time in the
// scalar expression order; the random wave is left to drawLfoSample.
inline void lfoWaveLanes(const Orvo::BaseLFO& lfo, const float* phases, float* out, int n) {
    using lfo_lanes::mapLanes;
    using Orvo::FloatLanes;
    switch (lfo.waveform_) {
        case Orvo::BaseLFO::TRIANGLE:
            mapLanes(phases, out, n, [](FloatLanes p) {
                const FloatLanes m = p * 0.63661975f;
                return p < 3.14159265f ? m - 1.0f : 3.0f - m;
            });
            return;
        case Orvo::BaseLFO::SAW_DOWN:
            mapLanes(phases, out, n, [](FloatLanes p) { return 1.0f - p * 0.31830987f; });
            return;
        case Orvo::BaseLFO::PULSE: {
            const float width = lfo.pulseWidth_ * Orvo::BaseLFO::TWO_PI;
            mapLanes(phases, out, n, [width](FloatLanes p) {
                return p < width ? Orvo::broadcastLanes(1.0f) : Orvo::broadcastLanes(-1.0f);
            });
            return;
        }
        case Orvo::BaseLFO::TABLE:
            if (const float* wave = lfo.userWave_; wave != nullptr) {
                mapLanes(phases, out, n,
                         [wave](FloatLanes p) { return lfo_lanes::tableLanes(wave, p); });
                return;
            }
            break;
        default:
            break;
    }
    std::memset(out, 0, static_cast<std::size_t>(n) * sizeof(float));
}

// A period of two LFOs that share one random seed, as n frame-by-frame rounds of
// lfoWaveOutput then advanceLfo, LFO 1 before LFO 2 each frame: phases four frames at a time
// until a wrap, waves four frames at a time, the random draws frame by frame in that order.
inline void stepLfoPair(Orvo::BaseLFO& lfo1, Orvo::BaseLFO& lfo2, const float* offsets1,
                        const float* offsets2, float* wave1, float* wave2, unsigned& seed) {
    constexpr std::size_t F = FRAMES_PER_PERIOD;
    static_assert(F % Orvo::LANES == 0);
    std::array<float, F + 1> phases1;
    std::array<float, F + 1> phases2;
    std::array<std::uint8_t, F> due1;
    std::array<std::uint8_t, F> due2;
    stepLfoPhases(lfo1, offsets1, phases1.data(), due1.data(), FRAMES_PER_PERIOD);
    stepLfoPhases(lfo2, offsets2, phases2.data(), due2.data(), FRAMES_PER_PERIOD);
    lfoWaveLanes(lfo1, phases1.data(), wave1, FRAMES_PER_PERIOD);
    lfoWaveLanes(lfo2, phases2.data(), wave2, FRAMES_PER_PERIOD);
    const bool draws1 = lfo1.waveform_ == Orvo::BaseLFO::SAMPLE_AND_HOLD;
    const bool draws2 = lfo2.waveform_ == Orvo::BaseLFO::SAMPLE_AND_HOLD;
    if (!draws1 && !draws2) return;
    for (std::size_t i = 0; i < F; ++i) {
        if (draws1) wave1[i] = drawLfoSample(lfo1, due1[i], seed);
        if (draws2) wave2[i] = drawLfoSample(lfo2, due2[i], seed);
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
