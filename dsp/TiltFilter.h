// Tilt equaliser: a low shelf and a high shelf around one pivot, one knob trading lows for highs.
#pragma once

#include "contracts/SystemConstants.h"
#include "dsp/BiquadDF2T.h"

namespace Orvo {

class TiltFilter {
  public:
    static constexpr float PIVOT_HZ = 1000.0f;
    static constexpr float RANGE_DB = 12.0f;

    TiltFilter();
    virtual ~TiltFilter() = default;

    // x in 0..1: 0.5 is flat, 1 cuts the lows by 2 x RANGE_DB, 0 cuts the highs as much.
    void setTilt(float x);
    float process(float x) { return highShelf_.process(lowShelf_.process(x)); }
    void reset();

    BiquadDF2T lowShelf_;
    BiquadDF2T highShelf_;
    int sampleRate_ = SAMPLE_RATE;
    int blockSize_ = FRAMES_PER_PERIOD;
    float pivot_ = PIVOT_HZ;
    float range_ = RANGE_DB;
};

}  // namespace Orvo
