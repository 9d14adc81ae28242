#include "dsp/HalvardDiffusion.h"

namespace Orvo {

template <int LINES, int STEPS, int LFOS>
HalvardDiffusion<LINES, STEPS, LFOS>::HalvardDiffusion(const DelayTable& maxDelays,
                                                       const DelayTable& gains,
                                                       const std::array<float, LFOS>& lfoRates)
    : lfoRates_(lfoRates) {
    steps_.reserve(STEPS);
    for (int j = 0; j < STEPS; ++j) {
        HalvardDiffusionStep<LINES>& step = steps_.emplace_back(maxDelays[j], gains[j]);
        // Each line follows a different LFO, rotating by stage, so no two stages sweep alike.
        for (int k = 0; k < LINES; ++k) step.modOffsets_[k] = &modOffsets_[(j + k) % LFOS];
    }
    lfos_.reserve(LFOS);
    for (int i = 0; i < LFOS; ++i)
        lfos_.emplace_back(lfoRates[i], LFO_AMPLITUDE, SAMPLE_RATE, BLOCK_SIZE);
}

template <int LINES, int STEPS, int LFOS>
float HalvardDiffusion<LINES, STEPS, LFOS>::process(float x) {
    const float depth = modDepth_ * modScale_ * MOD_SECONDS;
    // Must come before the stages run, as they read these offsets for the same sample.
    for (int i = 0; i < LFOS; ++i) modOffsets_[i] = depth * (lfos_[i].process() + 1.0f);
    FloatLanes a = broadcastLanes(x);
    for (HalvardDiffusionStep<LINES>& step : steps_) a = step.process(a);
    return a[0] * outputGain_;
}

template <int LINES, int STEPS, int LFOS>
void HalvardDiffusion<LINES, STEPS, LFOS>::setDelayFactor(float factor) {
    for (HalvardDiffusionStep<LINES>& step : steps_) step.setDelayFactor(factor);
}

// The stage index is checked here and the line index in the stage; a bad one is ignored.
template <int LINES, int STEPS, int LFOS>
void HalvardDiffusion<LINES, STEPS, LFOS>::clearLine(int step, int line) {
    if (step >= 0 && step < STEPS) steps_[step].clearLine(line);
}

template class HalvardDiffusion<4, 6, 6>;

}  // namespace Orvo
