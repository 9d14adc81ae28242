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
        case TRIANGLE:
            y = p < PI ? p * (2.0f / PI) - 1.0f : 3.0f - p * (2.0f / PI);
            break;
        case SAW_DOWN:
            y = 1.0f - p / PI;
            break;
        case SAW_UP:
            y = p / PI - 1.0f;
            break;
        case SQUARE:
            y = p < PI ? 1.0f : -1.0f;
            break;
        case PULSE:
            y = p < pulseWidth_ * TWO_PI ? 1.0f : -1.0f;
            break;
        case SAMPLE_AND_HOLD:
            if (newSample_ != 0) {
                heldValue_ = drawRandom();
                newSample_ = 0;
            }
            y = heldValue_;
            break;
        case TABLE_RAW_PHASE:
        case TABLE_RAW_PHASE_ALT:
            y = tableAt(userWave_, phaseAccumulator_);
            break;
        default:
            break;
    }
    advancePhase();
    return y * amplitude_;
}

}  // namespace Orvo
