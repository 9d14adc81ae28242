// Peak limiter: an envelope follower on a side chain drives gain reduction above a threshold.
#pragma once

#include "contracts/SystemConstants.h"

namespace Orvo {

class Limiter {
  public:
    static constexpr float FLOOR_DB = -96.0f;

    explicit Limiter(float thresholdDb = 0.0f, float attackSeconds = 2.0f,
                     float releaseSeconds = 2.0f);
    virtual ~Limiter() = default;

    // Follower coefficient that closes 90 % of the distance in the given time.
    static float coefficientFor(float seconds);

    float process(float sample, float sideChain);
    void reset() { envelope_ = 0.0f; }

    int sampleRate_ = SAMPLE_RATE;
    float thresholdDb_;
    float attackTime_;
    float releaseTime_;
    float makeupGain_ = 1.0f;
    float gainReductionDb_ = 0.0f;
    float envelope_ = 0.0f;
    float levelDb_ = FLOOR_DB;
    float limitedDb_ = FLOOR_DB;
    int enabled_ = 1;
    float attackCoefficient_;
    float releaseCoefficient_;
};

}  // namespace Orvo
