/*
 * Delays four lanes by smoothed, modulated times, applies each line's gain and mixes the results
 * with a Hadamard matrix. setDelayFactor only moves the target, and process glides the read
 * position towards it. Write positions are kept here, beside raw pointers into the lines' storage.
 */
#include "dsp/HalvardDiffusionStep.h"

#include "dsp/Lag.h"

namespace Orvo {

template <int LINES>
HalvardDiffusionStep<LINES>::HalvardDiffusionStep(const std::array<float, LINES>& maxDelays,
                                                  const std::array<float, LINES>& gains)
    : maxDelay_(maxDelays),
      gain_(gains),
      lagCoefficient_(Lag(SAMPLE_RATE, Lag::DEFAULT_TIME).coefficient_) {
    modOffsets_.fill(&NO_OFFSET);
    // Without the reserve, growth would copy the lines, since CircularBuffer's declared destructor
    // rules out implicit moves, and pointers already in buffers_ would dangle.
    lines_.reserve(LINES);
    for (int k = 0; k < LINES; ++k) {
        CircularBuffer& line =
            lines_.emplace_back(CircularBuffer::capacityForSeconds(maxDelays[k], SAMPLE_RATE));
        buffers_[k] = line.buffer_.data();
        mask_[k] = line.mask_;
        length_[k] = static_cast<float>(line.length_);
    }
}

template <int LINES>
FloatLanes HalvardDiffusionStep<LINES>::process(FloatLanes in) {
    const FloatLanes zero{};
    FloatLanes offset;
    for (int k = 0; k < LINES; ++k) offset[k] = *modOffsets_[k];
    const FloatLanes length = loadLanes(length_);
    // Target delay in samples: NaN and below 0 read at 0, beyond the line at its length.
    FloatLanes target = (offset + loadLanes(currentDelay_)) * static_cast<float>(SAMPLE_RATE);
    target = maxLanes(target, zero);
    target = minLanes(length, target);
    // The distance to the target shrinks by lagCoefficient_ each sample, so a new factor glides
    // instead of jumping.
    FloatLanes s = target + (loadLanes(lagState_) - target) * lagCoefficient_;
    storeLanes(lagState_, s);
    s = maxLanes(s, zero);
    s = minLanes(length, s);

    // Linear interpolation between whole delays, read before the write so a delay of 0 is the
    // previous input.
    const IntLanes whole = __builtin_convertvector(s, IntLanes);
    const FloatLanes f = s - __builtin_convertvector(whole, FloatLanes);
    const IntLanes w = loadLanes(writeIndex_);
    const IntLanes mask = loadLanes(mask_);
    // With w = 10 and s = 2.25, near is slot 7 and far is slot 6, weighted 0.75 and 0.25. At w = 0
    // the negative index wraps through the mask to the end of the line.
    const IntLanes near = (w - 1 - whole) & mask;
    const IntLanes far = (w - 2 - whole) & mask;
    FloatLanes a;
    FloatLanes b;
    for (int k = 0; k < LINES; ++k) {
        a[k] = buffers_[k][static_cast<unsigned>(near[k])];
        b[k] = buffers_[k][static_cast<unsigned>(far[k])];
        buffers_[k][static_cast<unsigned>(w[k])] = in[k];
    }
    storeLanes(writeIndex_, (w + 1) & mask);
    const FloatLanes taps = ((1.0f - f) * a + f * b) * loadLanes(gain_);
    // Entries of +0.5 and -0.5 make the 4 x 4 matrix orthogonal, so mixing keeps the lanes' total
    // energy.
    return HadamardMatrix<LINES>::multiplyLanes(taps, 0.5f);
}

template <int LINES>
void HalvardDiffusionStep<LINES>::setDelayFactor(float factor) {
    timeFactor_ = factor;
    for (int k = 0; k < LINES; ++k) currentDelay_[k] = maxDelay_[k] * factor;
}

template <int LINES>
void HalvardDiffusionStep<LINES>::clearLine(int line) {
    if (line < 0 || line >= LINES) return;
    lines_[static_cast<std::size_t>(line)].clear();
    // lagState_ is kept, so the delay carries on from its present length.
    writeIndex_[line] = 0;
}

template class HalvardDiffusionStep<4>;

}  // namespace Orvo
