// Fixed-waveform LFO with an output amplitude and an optional cycle table.
#pragma once

#include <numbers>

#include "contracts/SystemConstants.h"
#include "dsp/BaseLFO.h"

namespace Orvo {

// Each process call takes the waveform at the current phase, advances the phase and returns the
// value times amplitude_. A reset request is served at the start of the next call, so that sample
// is taken at phaseOffset_ alone.
class LFO final : public BaseLFO {
  public:
    LFO(float rateHz, float amplitude, int sampleRate = SAMPLE_RATE,
        int blockSize = FRAMES_PER_PERIOD, int waveform = TRIANGLE);

    // Inline: the diffusers step six of these every sample.
    float process() override {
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
                // Rises from -1 at p = 0 through 0 at p = PI.
                y = p / PI - 1.0f;
                break;
            case SQUARE:
                y = p < PI ? 1.0f : -1.0f;
                break;
            case TABLE_RAW_PHASE:
            case TABLE_RAW_PHASE_ALT:
                // Reads at the accumulator alone, so phaseOffset_ does not shift these two
                // waveforms.
                y = tableAt(userWave_, phaseAccumulator_);
                break;
            default:
                y = sharedWave(p);
                break;
        }
        stepPhase();
        return y * amplitude_;
    }

    float amplitude_;
};

}  // namespace Orvo
