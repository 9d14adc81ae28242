#include "dsp/ChangeableLFO.h"

namespace Orvo {

ChangeableLFO::ChangeableLFO(int sampleRate, int blockSize) : BaseLFO(sampleRate, blockSize) {}

float ChangeableLFO::process() {
    if (resetRequest_ != 0) {
        phaseAccumulator_ = 0.0f;
        newSample_ = 1;
        resetRequest_ = 0;
    }
    const float p = phaseAccumulator_ + phaseOffset_;
    phase_ = p;
    // Saw up, square and the raw-phase tables stay silent here; only the offset table plays.
    const float y = waveform_ == TABLE ? tableAt(userWave_, p) : sharedWave(p);
    advancePhase();
    return y;
}

}  // namespace Orvo
