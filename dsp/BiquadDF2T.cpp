/*
 * Turns cutoff, Q and shelf gain into the five coefficients that process() applies to each sample.
 * Every setter stores its value and recomputes the whole set, so the setters may be called in any
 * order. The delay state is left alone, so a running filter carries on from its past samples.
 * Until the first computation the coefficients are zero and the output is silent.
 */
#include "dsp/BiquadDF2T.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace Orvo {

BiquadDF2T::BiquadDF2T(int sampleRate, int type) : Filter(sampleRate), type_(type) {}

void BiquadDF2T::setCutoff(float hz) {
    cutoff_ = hz;
    computeCoefficients();
}

void BiquadDF2T::setQ(float q) {
    q_ = q;
    computeCoefficients();
}

void BiquadDF2T::setShelfGain(float db) {
    shelfGainDb_ = db;
    // V comes from the magnitude, so +6 dB and -6 dB both give about 2; the sign is looked at
    // again when the shelf is designed.
    shelfV_ = std::pow(10.0f, std::fabs(db) / 20.0f);
    computeCoefficients();
}

void BiquadDF2T::computeCoefficients() {
    float f = cutoff_ / static_cast<float>(sampleRate_);
    if (!(f >= MIN_NORMALISED_CUTOFF)) f = MIN_NORMALISED_CUTOFF;  // also catches NaN
    // The stored value may reach 1, while the design stops at 0.49: 20 kHz at a 24 kHz rate stores
    // 0.833 but is designed at 0.49.
    normalisedCutoff_ = std::min(f, 1.0f);
    f = std::min(f, MAX_NORMALISED_CUTOFF);
    // Prewarps the cutoff so that the bilinear transform puts it at the right frequency; a quarter
    // of the sample rate gives k = 1.
    const float k = std::tan(std::numbers::pi_v<float> * f);
    const float kk = k * k;
    // A Q of zero or below would divide by zero; hold it to a tiny positive value.
    const float kq = k / (q_ > MIN_Q ? q_ : MIN_Q);
    const float v = shelfV_;
    const float sqrt2 = std::numbers::sqrt2_v<float>;
    const float sqrt2v = std::sqrt(2.0f * v);
    const bool boost = shelfGainDb_ >= 0.0f;
    k_ = k;

    // Common denominator of the types that use Q; the shelves replace it and ignore Q.
    float n = 1.0f / (kq + kk + 1.0f);
    switch (type_) {
        case LOW_PASS:
            b0_ = b2_ = kk * n;
            b1_ = 2.0f * kk * n;
            a1_ = 2.0f * (kk - 1.0f) * n;
            a2_ = (kk + 1.0f - kq) * n;
            break;
        case HIGH_PASS:
            b0_ = b2_ = n;
            b1_ = -2.0f * n;
            a1_ = 2.0f * (kk - 1.0f) * n;
            a2_ = (kk + 1.0f - kq) * n;
            break;
        case BAND_PASS:
            b0_ = kq * n;
            b1_ = 0.0f;
            b2_ = -kq * n;
            a1_ = 2.0f * (kk - 1.0f) * n;
            a2_ = (kk + 1.0f - kq) * n;
            break;
        case NOTCH:
            b0_ = b2_ = (kk + 1.0f) * n;
            b1_ = a1_ = 2.0f * (kk - 1.0f) * n;
            a2_ = (kk + 1.0f - kq) * n;
            break;
        case ALL_PASS:
            // The numerator is the denominator with its coefficients reversed, so only the phase
            // changes, not the level.
            b0_ = a2_ = (kk + 1.0f - kq) * n;
            b1_ = a1_ = 2.0f * (kk - 1.0f) * n;
            b2_ = 1.0f;
            break;
        case LOW_SHELF:
            // Cut swaps the numerator and denominator of boost, so equal amounts of each cancel
            // exactly. The gain at DC is V or 1/V.
            if (boost) {
                n = 1.0f / (1.0f + sqrt2 * k + kk);
                b0_ = (1.0f + sqrt2v * k + v * kk) * n;
                b1_ = 2.0f * (v * kk - 1.0f) * n;
                b2_ = (1.0f - sqrt2v * k + v * kk) * n;
                a1_ = 2.0f * (kk - 1.0f) * n;
                a2_ = (1.0f - sqrt2 * k + kk) * n;
            } else {
                n = 1.0f / (1.0f + sqrt2v * k + v * kk);
                b0_ = (1.0f + sqrt2 * k + kk) * n;
                b1_ = 2.0f * (kk - 1.0f) * n;
                b2_ = (1.0f - sqrt2 * k + kk) * n;
                a1_ = 2.0f * (v * kk - 1.0f) * n;
                a2_ = (1.0f - sqrt2v * k + v * kk) * n;
            }
            break;
        case HIGH_SHELF:
            // Here V scales the constant terms instead of kk, which moves the gain to the top of
            // the band and leaves DC at 1.
            if (boost) {
                n = 1.0f / (1.0f + sqrt2 * k + kk);
                b0_ = (v + sqrt2v * k + kk) * n;
                b1_ = 2.0f * (kk - v) * n;
                b2_ = (v - sqrt2v * k + kk) * n;
                a1_ = 2.0f * (kk - 1.0f) * n;
                a2_ = (1.0f - sqrt2 * k + kk) * n;
            } else {
                n = 1.0f / (v + sqrt2v * k + kk);
                b0_ = (1.0f + sqrt2 * k + kk) * n;
                b1_ = 2.0f * (kk - 1.0f) * n;
                b2_ = (1.0f - sqrt2 * k + kk) * n;
                a1_ = 2.0f * (kk - v) * n;
                a2_ = (v - sqrt2v * k + kk) * n;
            }
            break;
        default:
            // Keeps the old coefficients and normaliser, though k_ and normalisedCutoff_ have
            // already changed.
            return;
    }
    normaliser_ = n;
}

}  // namespace Orvo
