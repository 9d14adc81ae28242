// Tempo, clock and delay rates and LFO indicator values that the panel LEDs show.
#pragma once

#include <array>
#include <atomic>
#include <cstdint>

// One record for the whole process; the engine, voice groups, arpeggiator and sequencer write
// it, the panel pass reads it every period.
struct SharedRates {
    // LFO 1, LFO 2 and pitch LFO indicators (-1..1), then the modulation oscillator pitch (0..1).
    std::array<float, 4> feedbackLevels{};
    float beatsPerSecond = 0.0f;
    float arpStepsPerBeat = 0.0f;
    float seqStepsPerBeat = 0.0f;
    // 1 / delay time in seconds, the time taken as at least 0.034 s.
    float delayLeftRate = 0.0f;
    float delayRightRate = 0.0f;
    // Cleared while the arpeggiator and sequencer follow the incoming clock; the MIDI router
    // writes them, the panel pass reads them.
    std::atomic<std::uint8_t> arpBlinkEnable{1};
    std::atomic<std::uint8_t> seqBlinkEnable{1};
};
