// One diffusion stage: modulated delay lines whose outputs are mixed by a Hadamard matrix.
#pragma once

#include <array>
#include <utility>
#include <vector>

#include "contracts/SystemConstants.h"
#include "dsp/CircularBuffer.h"
#include "dsp/HadamardMatrix.h"
#include "dsp/Lag.h"

namespace Orvo {

template <int LINES>
class HalvardDiffusionStep {
  public:
    static constexpr int BLOCK_SIZE = 24;

    // Line k gets a buffer for maxDelays[k] seconds and the sign gains[k].
    HalvardDiffusionStep(const std::array<float, LINES>& maxDelays,
                         const std::array<float, LINES>& gains);
    virtual ~HalvardDiffusionStep() = default;

    // One frame: in are the line inputs, out the mixed line outputs.
    void process(const std::array<float, LINES>& in, std::array<float, LINES>& out);
    // Effective delay of every line = its maximum x factor (0..1).
    void setDelayFactor(float factor);
    void clearLine(int line);
    void clear();

    int blockSize_ = BLOCK_SIZE;
    int sampleRate_ = SAMPLE_RATE;
    // Modulation offsets in seconds, owned by the diffuser; null means no modulation.
    std::array<const float*, LINES> modOffsets_{};
    std::vector<CircularBuffer> lines_;
    std::vector<Lag> lags_;
    std::array<float, LINES> maxDelay_{};
    std::array<float, LINES> currentDelay_{};
    std::array<float, LINES> gain_{};
    float timeFactor_ = 0.0f;
    HadamardMatrix<LINES> matrix_;

  private:
    // One line's frame: its modulated, smoothed delay read, then the write; returns the tap.
    float stepLine(int k, float input);
    template <int... K>
    void stepLines(const std::array<float, LINES>& in, std::array<float, LINES>& taps,
                   std::integer_sequence<int, K...>);
};

extern template class HalvardDiffusionStep<4>;

}  // namespace Orvo
