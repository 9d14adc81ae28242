// What the engine's parameter-apply pass changes in the arpeggiator. The engine thread calls
// it; the arpeggiator runs on the MIDI router thread and takes each change up at its next step.
#pragma once

#include <atomic>
#include <cstdint>

// Written whole by the engine's parameter-apply pass, read once per step by the arpeggiator.
struct ArpSettings {
    std::atomic<std::uint8_t> order{0};
    std::atomic<std::uint8_t> range{0};           // octaves above the key, 0-3
    std::atomic<std::uint8_t> octaveMovement{0};  // 0 per pass, 1 per step, 2 random
    std::atomic<std::uint8_t> fwBw{0};
    std::atomic<std::uint8_t> fwBwPivot{0};
    std::atomic<std::uint8_t> fwBwRandomLength{16};  // 2-64
    std::atomic<std::uint8_t> patternDirection{0};   // 0 up, 1 down
    std::atomic<std::uint8_t> patternAlternate{0};   // 0 wrap, 1 bounce, 2 bounce repeating ends
    std::atomic<std::uint8_t> leapfrogFw{1};
    std::atomic<std::uint8_t> leapfrogBw{0};
    std::atomic<std::uint8_t> allowRepeats{1};
    std::atomic<float> gateLength{0.5f};           // fraction of the step
    std::atomic<float> gateProbability{100.0f};    // percent
    std::atomic<float> swing{0.0f};                // -1..1 of the step, every second step
    std::atomic<std::uint64_t> restSteps{~0ull};   // bit n: step n plays
    std::atomic<std::uint8_t> restStepLength{16};  // 1-64
    std::atomic<std::uint8_t> restStyle{0};        // 1 "REST SKIP"
    std::atomic<std::uint8_t> probRestStyle{0};    // 1 "P REST SKIP"
    std::atomic<std::uint8_t> lockLength{16};      // 2-64
    std::atomic<std::uint8_t> lockOn{0};
    std::atomic<std::uint8_t> drivesClockOut{0};
    // Held by the arpeggiator page's RESET button (UI pump): every step starts the pattern afresh.
    std::atomic<std::uint8_t> resetHeld{0};
    // The rest-pattern step the arpeggiator is on, -1 before the first; written by the MIDI
    // router thread, read by the arpeggiator page.
    std::atomic<std::int32_t> restStep{-1};
};

class ArpeggiatorControl {
  public:
    virtual ~ArpeggiatorControl() = default;

    virtual ArpSettings& settings() = 0;
    // Set while the clock input drives the steps at a fixed sixteenth: the division knob and
    // its type then change nothing.
    virtual bool divisionLocked() const = 0;
    // The division knob's value (0..1) or the division type (0 straight, 1 triplet, 2 dotted,
    // 3 combined); each returns the division index 0..23 that value and type select. With
    // `alsoRequested` the index also becomes the one asked for after a timbre change.
    virtual int setDivisionValue(float value, bool alsoRequested) = 0;
    virtual int setDivisionType(int type, bool alsoRequested) = 0;
    // Start/stop from MIDI switched on: the pattern starts afresh and waits for no start.
    virtual void restartRunState() = 0;
};
