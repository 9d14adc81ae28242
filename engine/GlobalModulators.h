// The engine's global LFOs, global envelopes and their settings, shared by both voice groups.
#pragma once

#include <cstdint>

#include "contracts/SystemConstants.h"
#include "dsp/ChangeableLFO.h"
#include "dsp/OnePole.h"

struct GlobalLfo {
    Orvo::ChangeableLFO lfo_{SAMPLE_RATE, FRAMES_PER_PERIOD};
    float rate_ = 0.0f;
    float amp_ = 0.0f;
    uint8_t kbReset_ = 0;     // a note start restarts the LFO
    float frequency_ = 0.0f;  // Hz of the current period, with modulation
    float rateLow_ = 0.0f;    // rate-table positions of the knob's ends
    float rateHigh_ = 1000.0f;
    int32_t syncDivision_ = 0;  // sync type of the tempo division
    uint8_t sync_ = 0;
    uint8_t resetOnStart_ = 0;  // restarted by the router's start command
};

struct GlobalEnvelope {
    Orvo::OnePole envelope_;
    float attack_ = 0.0f;
    float decay_ = 0.0f;
    float sustain_ = 0.0f;
    float release_ = 0.0f;
    uint8_t velocity_ = 0;       // velocity switch
    uint8_t velocityCurve_ = 0;  // 0 soft, 1 medium, 2 hard
    float velocityAmount_ = 0.0f;
    float velocityFactor_ = 1.0f;  // of the last note start that gated the envelope
};
