/*
 * Follows the rectified side chain with separate attack and release speeds, then turns the sample
 * down by the decibels the envelope exceeds the threshold. The envelope carries over between
 * calls, so samples must arrive in order.
 */
#include "dsp/Limiter.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace Orvo {

Limiter::Limiter(float thresholdDb, float attackSeconds, float releaseSeconds)
    : thresholdDb_(thresholdDb),
      attackTime_(attackSeconds),
      releaseTime_(releaseSeconds),
      attackCoefficient_(coefficientFor(attackSeconds)),
      releaseCoefficient_(coefficientFor(releaseSeconds)) {}

float Limiter::coefficientFor(float seconds) {
    // A zero, negative or NaN time gives 0, which makes the envelope jump straight to its input.
    if (!(seconds > 0.0f)) return 0.0f;
    return std::exp(-std::numbers::ln10_v<float> / (static_cast<float>(SAMPLE_RATE) * seconds));
}

float Limiter::process(float sample, float sideChain) {
    if (enabled_ == 0) return sample;
    float s = std::fabs(sideChain);
    if (std::isnan(s)) s = 0.0f;  // a NaN would stick in the follower for good
    const float c = envelope_ < s ? attackCoefficient_ : releaseCoefficient_;
    envelope_ = s + (envelope_ - s) * c;
    levelDb_ = envelope_ > 0.0f ? std::max(20.0f * std::log10(envelope_), FLOOR_DB) : FLOOR_DB;
    limitedDb_ = std::min(thresholdDb_, levelDb_);
    // Zero or below: a -5.7 dB level against a -15.7 dB threshold gives -10 dB, a gain of about
    // 0.316.
    gainReductionDb_ = limitedDb_ - levelDb_;
    return sample * makeupGain_ * std::pow(10.0f, gainReductionDb_ / 20.0f);
}

}  // namespace Orvo
