#include "dsp/Lag.h"

#include <cmath>

namespace Orvo {

namespace {
constexpr double LN_1000 = 6.907755278982137;
}

Lag::Lag(int sampleRate, float seconds) : sampleRate_(sampleRate), time_(seconds) {
    setTime(seconds);
}

void Lag::setTime(float seconds) {
    time_ = seconds;
    const double samples = static_cast<double>(sampleRate_) * seconds;
    // A zero or invalid time follows the target at once.
    coefficient_ = samples > 0.0 ? static_cast<float>(std::exp(-LN_1000 / samples)) : 0.0f;
}

}  // namespace Orvo
