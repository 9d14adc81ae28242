// Fixed-waveform LFO with an output amplitude and an optional cycle table.
#pragma once

#include "contracts/SystemConstants.h"
#include "dsp/BaseLFO.h"

namespace Orvo {

class LFO : public BaseLFO {
  public:
    LFO(float rateHz, float amplitude, int sampleRate = SAMPLE_RATE,
        int blockSize = FRAMES_PER_PERIOD, int waveform = TRIANGLE);

    float process() override;

    float amplitude_;
};

}  // namespace Orvo
