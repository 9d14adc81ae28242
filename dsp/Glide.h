// Glide record; the voice computation does the glide arithmetic on these fields.
#pragma once

#include "contracts/SystemConstants.h"
#include "dsp/Spf.h"

namespace Orvo {

class Glide {
  public:
    static constexpr int CONSTANT_RATE = 0;
    static constexpr int CONSTANT_TIME = 1;
    static constexpr int EXPONENTIAL = 2;

    Glide() = default;
    virtual ~Glide() = default;

    float sampleRate_ = static_cast<float>(SAMPLE_RATE);
    float scale_ = 12.0f;
    float samplePeriod_ = 1.0f / static_cast<float>(SAMPLE_RATE);
    int type_ = CONSTANT_RATE;
    Spf spf_;
    float state_ = 0.0f;
    float distance_ = 0.0f;
    float currentNote_ = 0.0f;
    float time_ = 0.0f;
    float lastTarget_ = 0.0f;
};

}  // namespace Orvo
