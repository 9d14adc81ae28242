// One-knob DJ filter: low pass opening over the first half of the knob, high pass closing over the
// second.
#pragma once

#include "contracts/SystemConstants.h"
#include "dsp/Butterworth.h"

namespace Orvo {

class DjFilter {
  public:
    static constexpr float MIN_LOW_PASS = 500.0f;
    static constexpr float MIN_HIGH_PASS = 10.0f;
    static constexpr float MAX_CUTOFF = 9424.79f;
    // Exponents that take each cutoff from its minimum to MAX_CUTOFF over half the knob.
    static constexpr double LOW_PASS_SLOPE = 2.9364906730509652;
    static constexpr double HIGH_PASS_SLOPE = 6.848513642051483;

    DjFilter();
    virtual ~DjFilter() = default;

    void setPosition(float x);
    float process(float x) { return highPass_.process(lowPass_.process(x)); }
    void reset();

    int sampleRate_ = SAMPLE_RATE;
    int blockSize_ = FRAMES_PER_PERIOD;
    float position_ = 0.0f;
    Butterworth lowPass_;
    Butterworth highPass_;
};

}  // namespace Orvo
