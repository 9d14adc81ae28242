// Envelope generator record: attack/decay/sustain/release state behind a fixed one-pole smoother.
#pragma once

#include <array>
#include <cstdint>

#include "contracts/SystemConstants.h"
#include "dsp/CurveTables.h"
#include "dsp/Filter.h"

namespace Orvo {

// The fields are public because the voice computation writes times, curves and requests
// directly and reads the stage and level back.
class OnePole : public Filter {
  public:
    static constexpr int STAGE_IDLE = 0;
    static constexpr int STAGE_ATTACK = 1;
    static constexpr int STAGE_DECAY = 2;
    static constexpr int STAGE_SUSTAIN = 3;
    static constexpr int STAGE_RELEASE = 4;

    static constexpr int REQUEST_NONE = 0;
    static constexpr int REQUEST_GATE_ON = 1;
    static constexpr int REQUEST_GATE_OFF = 2;

    OnePole();

    // The output smoother y = a x level + b x y (processEnvelope runs it).
    float y_ = 0.0f;
    float a_ = 0.1f;
    float b_ = 0.9f;
    int envelopeSampleRate_ = SAMPLE_RATE;
    int blockSize_ = FRAMES_PER_PERIOD;
    float level_ = 0.0f;
    float position_ = 0.0f;
    float attackIncrement_ = 0.0f;
    float releaseIncrement_ = 0.0f;
    float decayIncrement_ = 1.0f / 2400.0f;
    float attackCurve_ = -1.0f;
    float releaseCurve_ = 1.0f;
    float decayCurve_ = 1.0f;
    std::uint8_t loop_ = 0;
    std::uint8_t startFromCurrentLevel_ = 0;
    std::uint8_t multiTrigger_ = 0;
    float attackTime_ = 0.1f;
    float decayTime_ = 0.1f;
    float sustain_ = 0.5f;
    float releaseTime_ = 0.1f;
    std::uint8_t gateHeld_ = 0;
    int stage_ = STAGE_IDLE;
    int request_ = REQUEST_NONE;

    // Where the curve rows of the attack, decay and release shapes start in the curve table,
    // each kept with the bits of the shape it belongs to: the envelope looks a row up again only
    // when its shape changes. The start values are the linear row, which a NaN shape reads.
    struct CurveRowCache {
        std::uint32_t shapeBits = 0x7FC00000u;
        int start = CURVE_LINEAR_ROW * CURVE_POINTS;
    };
    std::array<CurveRowCache, 3> curveRows_{};
};

}  // namespace Orvo
