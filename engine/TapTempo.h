// Tempo from taps of "TAP TEMPO": the interval between two taps gives a tempo, later taps move
// the smoothed tempo 30 % of the way towards each new one; a pause over 5 s starts a new series.
#pragma once

#include <chrono>
#include <cstdint>
#include <optional>

#include "dsp/Spf.h"

class TapTempo {
  public:
    // One tap at a real-time clock reading; the tempo to set, when the smoothed one lies
    // within 20 to 310 BPM (limited to 30..300).
    std::optional<float> tap(std::chrono::nanoseconds now);

    Orvo::Spf smoother_{0.3f};
    int tapCount_ = 0;
    // Whole nanoseconds: a float of seconds since the epoch cannot resolve a 0.19 s interval.
    std::chrono::nanoseconds lastTapTime_{0};
    float maxInterval_ = 5.0f;
};
