/*
 * Turns one knob position into the cutoffs of a low pass and a high pass that run in series.
 */
#include "dsp/DjFilter.h"

#include <cmath>

namespace Orvo {

DjFilter::DjFilter() : lowPass_(BiquadDF2T::LOW_PASS), highPass_(BiquadDF2T::HIGH_PASS) {}

void DjFilter::setPosition(float x) {
    position_ = x;
    float lowPass = MAX_CUTOFF;
    float highPass = MAX_CUTOFF;
    if (x < 0.0f) {
        lowPass = MIN_LOW_PASS;
        highPass = MIN_HIGH_PASS;
    } else if (x < 0.5f) {
        // Exponential sweep: x = 0.25 gives 500 * e^1.468, about 2171 Hz.
        lowPass = static_cast<float>(MIN_LOW_PASS * std::exp(2.0 * x * LOW_PASS_SLOPE));
        highPass = MIN_HIGH_PASS;
    } else if (x < 1.0f) {
        // The low pass stays at MAX_CUTOFF here; x = 0.75 gives 10 * e^3.424, about 307 Hz.
        highPass = static_cast<float>(MIN_HIGH_PASS * std::exp((x - 0.5) * 2.0 * HIGH_PASS_SLOPE));
    }
    // x >= 1 and NaN leave both cascades fully open.
    lowPass_.setCutoff(lowPass);
    highPass_.setCutoff(highPass);
}

void DjFilter::reset() {
    lowPass_.reset();
    highPass_.reset();
}

}  // namespace Orvo
