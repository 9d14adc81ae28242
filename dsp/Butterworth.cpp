/*
 * Builds an even-order Butterworth filter as a set of biquad sections of one type and passes
 * cutoff changes and resets on to all of them. The sections share a cutoff and differ only in Q.
 */
#include "dsp/Butterworth.h"

#include <array>
#include <span>

namespace Orvo {

namespace {
// Q of each section by cascade order: the pole pairs of the Butterworth prototype.
constexpr std::array<float, 1> Q_ORDER_2 = {0.70710677f};
// Each Q is 1 / (2 cos a) for a pole pair at angle a: 22.5 and 67.5 degrees give 0.541 and 1.307.
constexpr std::array<float, 2> Q_ORDER_4 = {0.5411961f, 1.306563f};
constexpr std::array<float, 3> Q_ORDER_6 = {0.5176381f, 0.70710677f, 1.9318517f};
constexpr std::array<float, 4> Q_ORDER_8 = {0.5097956f, 0.6013449f, 0.8999762f, 2.5629153f};

std::span<const float> sectionQs(int order) {
    switch (order) {
        case 4:
            return Q_ORDER_4;
        case 6:
            return Q_ORDER_6;
        case 8:
            return Q_ORDER_8;
        default:
            // Any other order falls back to a single section, and order_ then reads 2.
            return Q_ORDER_2;
    }
}
}  // namespace

Butterworth::Butterworth(int sectionType, int order)
    : Filter(SAMPLE_RATE), sectionType_(sectionType) {
    const std::span<const float> qs = sectionQs(order);
    order_ = static_cast<int>(qs.size()) * 2;
    sectionCount_ = static_cast<int>(qs.size());
    sections_.reserve(qs.size());
    for (float q : qs) {
        BiquadDF2T& section = sections_.emplace_back(SAMPLE_RATE, sectionType);
        // Written directly so that setQ() below computes the coefficients once, with both values
        // in place.
        section.cutoff_ = DEFAULT_CUTOFF;
        section.setQ(q);
    }
}

void Butterworth::setCutoff(float hz) {
    for (BiquadDF2T& section : sections_) section.setCutoff(hz);
}

void Butterworth::reset() {
    for (BiquadDF2T& section : sections_) section.reset();
    lastOutput_ = 0.0f;
}

}  // namespace Orvo
