/*
 * Sets up an LFO; the inherited rate and waveform are assigned after BaseLFO's constructor.
 */
#include "dsp/LFO.h"

namespace Orvo {

LFO::LFO(float rateHz, float amplitude, int sampleRate, int blockSize, int waveform)
    : BaseLFO(sampleRate, blockSize), amplitude_(amplitude) {
    rate_ = rateHz;
    waveform_ = waveform;
}

}  // namespace Orvo
