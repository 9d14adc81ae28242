#include "dsp/VariableWaveshapeLfoV9.h"

#include <cmath>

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

}  // namespace Orvo
