// LFO whose waveform the owner changes at run time (voice, timbre, LED and delay LFOs).
#pragma once

#include "dsp/BaseLFO.h"

namespace Orvo {

class ChangeableLFO : public BaseLFO {
  public:
    ChangeableLFO(int sampleRate, int blockSize);

    float process() override;
};

}  // namespace Orvo
