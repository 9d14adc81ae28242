#include "dsp/ChangeableLFO.h"

#include <numbers>

namespace Orvo {

ChangeableLFO::ChangeableLFO(int sampleRate, int blockSize) : BaseLFO(sampleRate, blockSize) {}

float ChangeableLFO::process() {
    constexpr float PI = std::numbers::pi_v<float>;
    if (resetRequest_ != 0) {
        phaseAccumulator_ = 0.0f;
        newSample_ = 1;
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
        case TABLE:
            y = tableAt(userWave_, p);
            break;
        default:
            break;
    }
    advancePhase();
    return y;
}

}  // namespace Orvo
