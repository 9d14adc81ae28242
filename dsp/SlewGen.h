// Slew-rate limiter: the value moves towards the target by at most one step per update.
#pragma once

#include <algorithm>
#include <cmath>

namespace V9Util {

class SlewGen {
  public:
    SlewGen() = default;
    virtual ~SlewGen() = default;

    // One update; the value is kept in -1..1 whatever the target.
    float process() {
        if (target_ != value_) {
            const float diff = target_ - value_;
            if (std::fabs(diff) <= step_) {
                value_ = target_;
            } else {
                value_ += diff > 0.0f ? step_ : -step_;
            }
            value_ = std::clamp(value_, -1.0f, 1.0f);
        }
        return value_;
    }

    // n updates; out[i] is the value after update i. A value at its target stays there, so it
    // is copied instead of stepped.
    void processBlock(float* out, int n) {
        if (target_ == value_) {
            const float v = value_;
            for (int i = 0; i < n; ++i) out[i] = v;
            return;
        }
        for (int i = 0; i < n; ++i) out[i] = process();
    }

    float target_ = 0.0f;
    float value_ = 0.0f;
    float step_ = 0.0f;
};

}  // namespace V9Util
