// DC blocker: first-order high pass y = x - x[-1] + pole x y[-1].
#pragma once

#include "dsp/Filter.h"

namespace Orvo {

class BlockDC : public Filter {
  public:
    static constexpr float DEFAULT_POLE = 0.995f;

    explicit BlockDC(float pole = DEFAULT_POLE);

    float process(float x) {
        input_ = x;
        output_ = x - prevInput_ + pole_ * prevOutput_;
        prevInput_ = x;
        prevOutput_ = output_;
        lastOutput_ = output_;
        return output_;
    }
    void reset() { prevOutput_ = output_ = prevInput_ = input_ = 0.0f; }

    float prevOutput_ = 0.0f;
    float output_ = 0.0f;
    float prevInput_ = 0.0f;
    float input_ = 0.0f;
    float pole_;
};

}  // namespace Orvo
