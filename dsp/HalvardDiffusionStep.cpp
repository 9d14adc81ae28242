#include "dsp/HalvardDiffusionStep.h"

#include <algorithm>
#include <cmath>

namespace Orvo {

template <int LINES>
HalvardDiffusionStep<LINES>::HalvardDiffusionStep(const std::array<float, LINES>& maxDelays,
                                                  const std::array<float, LINES>& gains)
    : maxDelay_(maxDelays), gain_(gains) {
    lines_.reserve(LINES);
    lags_.reserve(LINES);
    for (int k = 0; k < LINES; ++k) {
        lines_.emplace_back(CircularBuffer::capacityForSeconds(maxDelays[k], SAMPLE_RATE));
        lags_.emplace_back(SAMPLE_RATE, Lag::DEFAULT_TIME);
    }
}

template <int LINES>
inline float HalvardDiffusionStep<LINES>::stepLine(int k, float input) {
    CircularBuffer& line = lines_[static_cast<std::size_t>(k)];
    const float offset = modOffsets_[k] != nullptr ? *modOffsets_[k] : 0.0f;
    float target = (offset + currentDelay_[k]) * static_cast<float>(SAMPLE_RATE);
    if (std::isnan(target)) target = 0.0f;
    target = std::clamp(target, 0.0f, static_cast<float>(line.length_));
    const float s = lags_[static_cast<std::size_t>(k)].process(target);
    // Read before the write, so a delay of 0 is the previous input.
    const float value = line.readFractional(s);
    line.write(input);
    return value * gain_[k];
}

template <int LINES>
template <int... K>
inline void HalvardDiffusionStep<LINES>::stepLines(const std::array<float, LINES>& in,
                                                   std::array<float, LINES>& taps,
                                                   std::integer_sequence<int, K...>) {
    // Every line written out with its index as a constant: no loop, no index arithmetic.
    ((taps[K] = stepLine(K, in[K])), ...);
}

template <int LINES>
void HalvardDiffusionStep<LINES>::process(const std::array<float, LINES>& in,
                                          std::array<float, LINES>& out) {
    std::array<float, LINES> taps;
    stepLines(in, taps, std::make_integer_sequence<int, LINES>{});
    matrix_.multiply(taps, out, 0.5f);
}

template <int LINES>
void HalvardDiffusionStep<LINES>::setDelayFactor(float factor) {
    timeFactor_ = factor;
    for (int k = 0; k < LINES; ++k) currentDelay_[k] = maxDelay_[k] * factor;
}

template <int LINES>
void HalvardDiffusionStep<LINES>::clearLine(int line) {
    if (line >= 0 && line < LINES) lines_[line].clear();
}

template <int LINES>
void HalvardDiffusionStep<LINES>::clear() {
    for (CircularBuffer& line : lines_) line.clear();
}

template class HalvardDiffusionStep<4>;

}  // namespace Orvo
