#include "dsp/TiltFilter.h"

#include <cmath>

namespace Orvo {

TiltFilter::TiltFilter()
    : lowShelf_(24000, BiquadDF2T::LOW_SHELF), highShelf_(24000, BiquadDF2T::HIGH_SHELF) {
    lowShelf_.cutoff_ = pivot_;
    highShelf_.cutoff_ = pivot_;
    lowShelf_.computeCoefficients();
    highShelf_.computeCoefficients();
}

void TiltFilter::setTilt(float x) {
    if (std::isnan(x)) x = 0.5f;
    const float t = (2.0f * x - 1.0f) * range_;
    const float a = std::fabs(t);
    lowShelf_.cutoff_ = pivot_;
    highShelf_.cutoff_ = pivot_;
    // Only one shelf ever cuts: the lows when t > 0, the highs when t < 0.
    lowShelf_.setShelfGain(-(a + t));
    highShelf_.setShelfGain(t - a);
}

void TiltFilter::reset() {
    lowShelf_.reset();
    highShelf_.reset();
}

}  // namespace Orvo
