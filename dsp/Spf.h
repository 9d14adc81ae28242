// Simple one-pole smoother used inside the glide and by tap tempo.
#pragma once

namespace Orvo {

class Spf {
  public:
    Spf() = default;
    explicit Spf(float coefficient) : coefficient_(coefficient) {}
    virtual ~Spf() = default;

    float process(float input) {
        value_ += (input - value_) * coefficient_;
        return value_;
    }

    float value_ = 0.0f;
    float coefficient_ = 0.0f;
};

}  // namespace Orvo
