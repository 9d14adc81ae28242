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
    // The rise's divisor where no lane rises, so no lane divides by zero for nothing.
    const FloatLanes riseDivisor = broadcastLanes(rises ? peak : 1.0f);
    const FloatLanes fallDivisor = broadcastLanes(TWO_PI - peak);
    const FloatLanes twoPi = broadcastLanes(TWO_PI);
    const FloatLanes peakLanes = broadcastLanes(peak);
    const auto wave = [&](FloatLanes a) {
        const IntLanes up = rises ? (a <= peakLanes) : IntLanes{};
        FloatLanes y = up ? a / riseDivisor : (twoPi - a) / fallDivisor;
        // y - y is 0 exactly for finite y, NaN for infinities and NaN.
        y = (y - y) == FloatLanes{} ? y : FloatLanes{};
        if (oneShot_ == 0) y = 2.0f * y - 1.0f;
        return y;
    };
    // The phases the samples read: the accumulator steps one sample after another, in a local
    // so that the stores of the samples need not reload it.
    float accumulator = phaseAccumulator_;
    const auto advance = [&] {
        accumulator += step;
        if (accumulator >= TWO_PI) {
            if (oneShot_ != 0) {
                accumulator = TWO_PI;
            } else {
                newSample_ = 1;
                accumulator = std::fmod(accumulator - TWO_PI, TWO_PI);
            }
        }
    };
    const std::size_t whole = out.size() - out.size() % LANES;
    for (std::size_t first = 0; first < whole; first += LANES) {
        std::array<float, LANES> phases;
        for (float& a : phases) {
            a = accumulator;
            advance();
        }
        const FloatLanes y = wave(loadLanes(phases));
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
    phaseAccumulator_ = accumulator;
    phase_ = phaseAccumulator_ + phaseOffset_;
}

}  // namespace Orvo
