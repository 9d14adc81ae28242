#include "dsp/VariableWaveshapeLfoV9.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>

#include "dsp/Lanes.h"

namespace Orvo {

VariableWaveshapeLfoV9::VariableWaveshapeLfoV9(int sampleRate, int blockSize)
    : BaseLFO(sampleRate, blockSize) {}

float VariableWaveshapeLfoV9::process() {
    if (resetRequest_ != 0) {
        phaseAccumulator_ = 0.0f;
        newSample_ = 1;
        resetRequest_ = 0;
    }
    const float a = phaseAccumulator_;
    const float peak = TWO_PI * shape_;
    // With the peak at 0 the cycle is a falling ramp that starts at 1 (no 0 / 0).
    float y = (peak > 0.0f && a <= peak) ? a / peak : (TWO_PI - a) / (TWO_PI - peak);
    if (!std::isfinite(y)) y = 0.0f;
    if (oneShot_ == 0) y = 2.0f * y - 1.0f;
    advancePhase();
    return y;
}

void VariableWaveshapeLfoV9::advancePhase() {
    phaseAccumulator_ += rate_ * increment_ * TWO_PI;
    if (phaseAccumulator_ >= TWO_PI) {
        if (oneShot_ != 0) {
            phaseAccumulator_ = TWO_PI;
        } else {
            newSample_ = 1;
            phaseAccumulator_ = std::fmod(phaseAccumulator_ - TWO_PI, TWO_PI);
        }
    }
    phase_ = phaseAccumulator_ + phaseOffset_;
}

void VariableWaveshapeLfoV9::processBlock(std::span<float> out) {
    if (out.empty()) return;
    if (resetRequest_ != 0) {
        phaseAccumulator_ = 0.0f;
        newSample_ = 1;
        resetRequest_ = 0;
    }
    const float step = rate_ * increment_ * TWO_PI;
    const float peak = TWO_PI * shape_;
    const bool rises = peak > 0.0f;
    const bool bipolar = oneShot_ == 0;
    // The rise's divisor where no lane rises, so no lane divides by zero for nothing.
    const FloatLanes riseDivisor = broadcastLanes(rises ? peak : 1.0f);
    const FloatLanes fallDivisor = broadcastLanes(TWO_PI - peak);
    const FloatLanes twoPi = broadcastLanes(TWO_PI);
    const FloatLanes peakLanes = broadcastLanes(peak);
    // 2y - 1, or y itself as 1 y - 0 (exact, zeros' signs included), with no test per sample.
    const FloatLanes scale = broadcastLanes(bipolar ? 2.0f : 1.0f);
    const FloatLanes shift = broadcastLanes(bipolar ? 1.0f : 0.0f);
    const auto wave = [&](FloatLanes a) {
        const IntLanes up = rises ? (a <= peakLanes) : IntLanes{};
        FloatLanes y = up ? a / riseDivisor : (twoPi - a) / fallDivisor;
        // y - y is 0 exactly for finite y, NaN for infinities and NaN.
        y = (y - y) == FloatLanes{} ? y : FloatLanes{};
        return scale * y - shift;
    };
    // The phases the samples read: the accumulator steps one sample after another, in a local
    // so that the stores of the samples need not reload it.
    float accumulator = phaseAccumulator_;
    bool wrapped = false;
    const auto advance = [&] {
        accumulator += step;
        if (accumulator >= TWO_PI) {
            if (!bipolar) {
                accumulator = TWO_PI;
            } else {
                wrapped = true;
                accumulator = std::fmod(accumulator - TWO_PI, TWO_PI);
            }
        }
    };
    // With a step of zero or more the accumulator never falls, so four steps that end below
    // 2 pi take no wrap or hold on the way.
    const bool rising = step >= 0.0f;
    const std::size_t whole = out.size() - out.size() % LANES;
    for (std::size_t first = 0; first < whole; first += LANES) {
        const float a0 = accumulator;
        const float a1 = a0 + step;
        const float a2 = a1 + step;
        const float a3 = a2 + step;
        const float next = a3 + step;
        FloatLanes phases;
        if (rising && !(next >= TWO_PI)) {
            phases = FloatLanes{a0, a1, a2, a3};
            accumulator = next;
        } else {
            for (int k = 0; k < LANES; ++k) {
                phases[k] = accumulator;
                advance();
            }
        }
        const FloatLanes y = wave(phases);
        std::memcpy(out.data() + first, &y, sizeof y);
    }
    if (whole < out.size()) {
        const std::size_t count = out.size() - whole;
        std::array<float, LANES> phases{};
        for (std::size_t k = 0; k < count; ++k) {
            phases[k] = accumulator;
            advance();
        }
        const FloatLanes y = wave(loadLanes(phases));
        std::memcpy(out.data() + whole, &y, count * sizeof(float));
    }
    if (wrapped) newSample_ = 1;
    phaseAccumulator_ = accumulator;
    phase_ = phaseAccumulator_ + phaseOffset_;
}

}  // namespace Orvo
