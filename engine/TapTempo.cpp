#include "engine/TapTempo.h"

#include <algorithm>

std::optional<float> TapTempo::tap(std::chrono::nanoseconds now) {
    const std::chrono::nanoseconds interval = now - lastTapTime_;
    lastTapTime_ = now;
    const double d = std::chrono::duration<double>(interval).count();
    // A clock that stepped back or two taps in the same instant give no tempo; they restart.
    if (d > maxInterval_ || d <= 0.0) {
        tapCount_ = 0;
        return std::nullopt;
    }
    const float bpm = static_cast<float>(60.0 / d);
    ++tapCount_;
    if (tapCount_ == 1) {
        smoother_.value_ = bpm;
    } else {
        smoother_.process(bpm);
    }
    const float v = smoother_.value_;
    if (v < 20.0f || v > 310.0f) return std::nullopt;
    return std::clamp(v, 30.0f, 300.0f);
}
