// Amplitude quantiser of the delay path (12 or 16 bits) with the fields of a sample-rate reducer.
#pragma once

#include <cmath>

namespace Orvo {

class BitCrusher {
  public:
    static constexpr float DEFAULT_BITS = 16.0f;
    static constexpr int DEFAULT_LEVELS = 65535;

    BitCrusher() = default;
    virtual ~BitCrusher() = default;

    // Rounds x in -1..1 onto levels_ steps (halves away from zero) and keeps the result.
    float quantise(float x) {
        const float n = static_cast<float>(levels_ > 0 ? levels_ : 1);
        quantised_ = std::round((x + 1.0f) * n) / n - 1.0f;
        return quantised_;
    }

    float rate_ = 1.0f;
    float targetRate_ = 1.0f;
    float bits_ = DEFAULT_BITS;
    float heldValue_ = 0.0f;
    int levels_ = DEFAULT_LEVELS;
    int holdLength_ = 1;
    int holdCounter_ = 0;
    float output_ = 0.0f;
    float quantised_ = 0.0f;
};

}  // namespace Orvo
