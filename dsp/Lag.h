// Exponential smoother that reaches a thousandth of a step's distance in its time.
#pragma once

#include "contracts/SystemConstants.h"

namespace Orvo {

class Lag {
  public:
    static constexpr float DEFAULT_TIME = 0.1f;

    explicit Lag(int sampleRate = SAMPLE_RATE, float seconds = DEFAULT_TIME);
    virtual ~Lag() = default;

    void setTime(float seconds);
    float process() {
        state_ = target_ + (state_ - target_) * coefficient_;
        return state_;
    }
    float process(float target) {
        target_ = target;
        return process();
    }

    int sampleRate_;
    float time_;
    float coefficient_ = 0.0f;
    float target_ = 0.0f;
    float state_ = 0.0f;
};

}  // namespace Orvo
