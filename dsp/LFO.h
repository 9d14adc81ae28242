// Fixed-waveform LFO with an output amplitude and an optional cycle table.
#pragma once

#include "dsp/BaseLFO.h"

namespace Orvo {

class LFO : public BaseLFO {
  public:
    LFO(float rateHz, float amplitude, int sampleRate = 24000, int blockSize = 24,
        int waveform = TRIANGLE);

    float process() override;

    float amplitude_;
};

}  // namespace Orvo
