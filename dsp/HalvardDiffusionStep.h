// One diffusion stage: modulated delay lines whose outputs are mixed by a Hadamard matrix.
#pragma once

#include <array>
#include <vector>

#include "contracts/SystemConstants.h"
#include "dsp/CircularBuffer.h"
#include "dsp/HadamardMatrix.h"
#include "dsp/Lanes.h"

namespace Orvo {

template <int LINES>
class HalvardDiffusionStep {
    // The four lines run side by side on lanes.
    static_assert(LINES == LANES, "a stage has one line per lane");

  public:
    static constexpr int BLOCK_SIZE = 24;

    // Line k gets a buffer for maxDelays[k] seconds and the sign gains[k].
    HalvardDiffusionStep(const std::array<float, LINES>& maxDelays,
                         const std::array<float, LINES>& gains);
    virtual ~HalvardDiffusionStep() = default;
    // Moving keeps the line buffers where they are; a copy would leave buffers_ on the original's.
    HalvardDiffusionStep(HalvardDiffusionStep&&) = default;
    HalvardDiffusionStep(const HalvardDiffusionStep&) = delete;
    HalvardDiffusionStep& operator=(const HalvardDiffusionStep&) = delete;

    // One frame with line k's input on lane k; returns the mixed line outputs.
    FloatLanes process(FloatLanes in);
    // Effective delay of every line = its maximum x factor (0..1).
    void setDelayFactor(float factor);
    void clearLine(int line);

    int blockSize_ = BLOCK_SIZE;
    int sampleRate_ = SAMPLE_RATE;
    // Modulation offsets in seconds, owned by the diffuser; never null (NO_OFFSET: none).
    static constexpr float NO_OFFSET = 0.0f;
    std::array<const float*, LINES> modOffsets_;
    // The lines' storage; their write positions are writeIndex_ below.
    std::vector<CircularBuffer> lines_;
    std::array<float, LINES> maxDelay_{};
    std::array<float, LINES> currentDelay_{};
    std::array<float, LINES> gain_{};
    // Each line's smoothed read delay in samples (a lag reaching its target in Lag::DEFAULT_TIME).
    std::array<float, LINES> lagState_{};
    float lagCoefficient_;
    float timeFactor_ = 0.0f;
    HadamardMatrix<LINES> matrix_;

  private:
    std::array<float*, LINES> buffers_{};
    std::array<int, LINES> writeIndex_{};
    std::array<int, LINES> mask_{};
    std::array<float, LINES> length_{};
};

extern template class HalvardDiffusionStep<4>;

}  // namespace Orvo
