#include "dsp/VariableWaveshapeLfoV9.h"

#include <algorithm>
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
    for (std::size_t first = 0; first < out.size(); first += LANES) {
        const std::size_t count = std::min<std::size_t>(LANES, out.size() - first);
        // The phases the samples read: the accumulator steps one sample after another.
        FloatLanes a{};
        for (std::size_t k = 0; k < count; ++k) {
            a[k] = phaseAccumulator_;
            phaseAccumulator_ += step;
            if (phaseAccumulator_ >= TWO_PI) {
                if (oneShot_ != 0) {
                    phaseAccumulator_ = TWO_PI;
                } else {
                    newSample_ = 1;
                    phaseAccumulator_ = std::fmod(phaseAccumulator_ - TWO_PI, TWO_PI);
                }
            }
        }
        const IntLanes up = rises ? (a <= broadcastLanes(peak)) : IntLanes{};
        FloatLanes y = up ? a / riseDivisor : (twoPi - a) / fallDivisor;
        // y - y is 0 exactly for finite y, NaN for infinities and NaN.
        y = (y - y) == FloatLanes{} ? y : FloatLanes{};
        if (oneShot_ == 0) y = 2.0f * y - 1.0f;
        std::memcpy(out.data() + first, &y, count * sizeof(float));
    }
    phase_ = phaseAccumulator_ + phaseOffset_;
}

}  // namespace Orvo
