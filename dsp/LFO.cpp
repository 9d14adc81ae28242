#include "dsp/LFO.h"

#include <numbers>

namespace Orvo {

LFO::LFO(float rateHz, float amplitude, int sampleRate, int blockSize, int waveform)
    : BaseLFO(sampleRate, blockSize), amplitude_(amplitude) {
    rate_ = rateHz;
    waveform_ = waveform;
}

float LFO::process() {
    constexpr float PI = std::numbers::pi_v<float>;
    if (resetRequest_ != 0) {
        phaseAccumulator_ = 0.0f;
        resetRequest_ = 0;
    }
    const float p = phaseAccumulator_ + phaseOffset_;
    phase_ = p;
    float y = 0.0f;
    switch (waveform_) {
        case SAW_UP:
            y = p / PI - 1.0f;
            break;
        case SQUARE:
            y = p < PI ? 1.0f : -1.0f;
            break;
        case TABLE_RAW_PHASE:
        case TABLE_RAW_PHASE_ALT:
            y = tableAt(userWave_, phaseAccumulator_);
            break;
        default:
            y = sharedWave(p);
            break;
    }
    advancePhase();
    return y * amplitude_;
}

}  // namespace Orvo
