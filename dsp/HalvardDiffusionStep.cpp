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
void HalvardDiffusionStep<LINES>::process(const std::array<float, LINES>& in,
                                          std::array<float, LINES>& out) {
    std::array<float, LINES> taps;
    for (int k = 0; k < LINES; ++k) {
        CircularBuffer& line = lines_[k];
        const float offset = modOffsets_[k] != nullptr ? *modOffsets_[k] : 0.0f;
        float target = (offset + currentDelay_[k]) * static_cast<float>(SAMPLE_RATE);
        if (std::isnan(target)) target = 0.0f;
        target = std::clamp(target, 0.0f, static_cast<float>(line.length_));
        const float s = lags_[k].process(target);
        // Read before the write, so a delay of 0 is the previous input.
        const float value = line.readFractional(s);
        line.write(in[k]);
        taps[k] = value * gain_[k];
    }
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
