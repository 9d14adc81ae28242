// Skewed-triangle LFO: rises to a peak at shape x 2 pi, then falls; unipolar in one-shot mode.
#pragma once

#include <span>

#include "dsp/BaseLFO.h"

namespace Orvo {

class VariableWaveshapeLfoV9 : public BaseLFO {
  public:
    VariableWaveshapeLfoV9(int sampleRate, int blockSize);

    float process() override;
    void advancePhase() override;
    // The samples of out.size() calls of process(), bit for bit, the wave four at a time.
    void processBlock(std::span<float> out);

    // Peak position 0..1 of the cycle; the voice computation writes it every period.
    float shape_ = 0.0f;
};

}  // namespace Orvo
