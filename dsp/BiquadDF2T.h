// Second-order filter section in transposed direct form II with the bilinear-transform designs.
#pragma once

#include "dsp/Filter.h"

namespace Orvo {

class BiquadDF2T : public Filter {
  public:
    // Filter types; any other value leaves the coefficients as they are.
    static constexpr int LOW_PASS = 2;
    static constexpr int HIGH_PASS = 3;
    static constexpr int BAND_PASS = 4;
    static constexpr int NOTCH = 5;
    static constexpr int ALL_PASS = 6;
    static constexpr int LOW_SHELF = 7;
    static constexpr int HIGH_SHELF = 8;

    // Normalised cutoff limits; the upper one keeps the design below Nyquist, where tan() is
    // finite and the section stays stable.
    static constexpr float MIN_NORMALISED_CUTOFF = 0.0001f;
    static constexpr float MAX_NORMALISED_CUTOFF = 0.49f;
    static constexpr float MIN_Q = 0.001f;

    BiquadDF2T(int sampleRate, int type);

    void setCutoff(float hz);
    void setQ(float q);
    // Shelf gain in dB: the sign picks boost or cut, the magnitude sets V.
    void setShelfGain(float db);
    void computeCoefficients();

    float process(float x) {
        const float y = b0_ * x + z1_;
        z1_ = b1_ * x - a1_ * y + z2_;
        z2_ = b2_ * x - a2_ * y;
        return y * gain_;
    }
    void reset() { z1_ = z2_ = 0.0f; }

    float a1_ = 0.0f;
    float a2_ = 0.0f;
    float b0_ = 0.0f;
    float b1_ = 0.0f;
    float b2_ = 0.0f;
    float z1_ = 0.0f;
    float z2_ = 0.0f;
    float gain_ = 1.0f;
    float shelfGainDb_ = 0.0f;
    float shelfV_ = 1.0f;
    float cutoff_ = 500.0f;
    float q_ = 1.0f;
    float normalisedCutoff_ = 0.0f;
    float normaliser_ = 0.0f;
    float k_ = 0.0f;
    int type_;
};

}  // namespace Orvo
