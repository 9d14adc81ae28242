// Chain of diffusion stages whose line delays are swept by slow LFOs.
#pragma once

#include <array>
#include <vector>

#include "contracts/SystemConstants.h"
#include "dsp/HalvardDiffusionStep.h"
#include "dsp/LFO.h"

namespace Orvo {

template <int LINES, int STEPS, int LFOS>
class HalvardDiffusion {
  public:
    static constexpr int BLOCK_SIZE = 24;
    static constexpr float LFO_AMPLITUDE = 0.5f;
    // Largest modulation offset per unit of depth and scale, in seconds (over LFO + 1).
    static constexpr float MOD_SECONDS = 0.003f;

    using DelayTable = std::array<std::array<float, LINES>, STEPS>;

    HalvardDiffusion(const DelayTable& maxDelays, const DelayTable& gains,
                     const std::array<float, LFOS>& lfoRates);
    virtual ~HalvardDiffusion() = default;

    HalvardDiffusion(const HalvardDiffusion&) = delete;
    HalvardDiffusion& operator=(const HalvardDiffusion&) = delete;

    // One frame through every stage; the result is line 0 of the last stage.
    float process(float x);
    // Every stage's line delays = their maxima x factor (0..1).
    void setDelayFactor(float factor);
    void clearLine(int step, int line);

    int modulationMode_ = 0;
    int blockSize_ = BLOCK_SIZE;
    std::vector<HalvardDiffusionStep<LINES>> steps_;
    std::vector<LFO> lfos_;
    std::array<float, LFOS> lfoRates_;
    std::array<float, LFOS> modOffsets_{};
    float modScale_ = 1.0f;
    float modDepth_ = 0.0f;
    float outputGain_ = 1.0f;
};

extern template class HalvardDiffusion<4, 6, 6>;

}  // namespace Orvo
