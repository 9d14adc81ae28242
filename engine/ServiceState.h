// State of the service modes: the calibration lock with the calibrator's per-voice requests and
// the three capture channels, and the test state with its tones and per-voice routings.
#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <functional>
#include <mutex>

#include "contracts/CalibrationData.h"
#include "contracts/SystemConstants.h"
#include "contracts/VoiceTestRoutingRecord.h"
#include "dsp/ChangeableLFO.h"

inline constexpr int AUDIO_CAPTURE_SIZE = 512;
inline constexpr int AUTO_CAL_VCF_DATA_SIZE = 3202;
inline constexpr int CV_CAPTURE_COLUMNS = 8;
inline constexpr int CAL_KINDS = 16;
inline constexpr std::uint32_t CAL_KIND_INIT_VOICE = 8;

// The routings the service modes apply; the table lives above the engine and the bring-up
// hands these pointers down. A null entry leaves that voice's words as they are.
struct ServiceRoutings {
    std::array<const VoiceTestRouting*, CAL_KINDS> byCalKind{};
    const VoiceTestRouting* initVoice = nullptr;  // kinds above 15
    const VoiceTestRouting* start = nullptr;      // the test mode's "vx-start"
};

// What the calibrator asks of one voice; written under the calibration lock (calibrator
// thread or the manual-calibration screen), read by the engine thread's calibration cycles.
struct VoiceCalRequest {
    std::uint32_t calKind_ = CAL_KIND_INIT_VOICE;
    std::uint8_t calOutputOn_ = 0;
    float vcf1CutoffRequest_ = 0.0f;
    float vcf2CutoffRequest_ = 0.0f;
    float noiseLevelRequest1_ = 0.0f;
    float noiseLevelRequest2_ = 0.0f;
    float osc1PulseWidthRequest_ = 0.5f;
    float osc2PulseWidthRequest_ = 0.5f;
};

// One capture channel. The engine thread appends one value per frame while full_ is clear;
// the calibrator arms and copies under the calibration lock and polls full_ without it.
template <int N, int COLUMNS = 1>
struct CaptureChannel {
    std::array<float, static_cast<std::size_t>(N* COLUMNS)> data_{};
    int count_ = 0;
    std::atomic<std::uint8_t> full_{0};
    int channel_ = 0;  // 0 the second sample of the input pair, 1 the first, else none

    // Calibration lock held.
    void arm(int channel) {
        count_ = 0;
        channel_ = channel;
        full_.store(0, std::memory_order_release);
    }
    bool full() const { return full_.load(std::memory_order_acquire) != 0; }
    // Engine thread: one frame's step after its value was stored at count_.
    void advance() {
        if (++count_ >= N) {
            count_ = 0;
            full_.store(1, std::memory_order_release);
        }
    }
};

// The four test tones and their starting pitches (MIDI notes 40, 44, 47 and 54).
inline constexpr std::array<float, 4> TEST_TONE_HZ = {82.40689f, 103.82620f, 123.47080f,
                                                      184.99719f};

// What the digital audio words carry in the test mode.
enum TestOutputSource : std::int32_t {
    TEST_OUTPUT_SILENT = 0,
    TEST_OUTPUT_INPUT_BOTH = 1,    // the audio input on both output pairs
    TEST_OUTPUT_TONES = 2,         // the four test tones
    TEST_OUTPUT_CV_INPUTS = 3,     // CV inputs 1 and 2 on the first pair
    TEST_OUTPUT_INPUT_SECOND = 4,  // the audio input on the second pair
};

// The output levels of a test: targets of output slews 2 to 7 (dry, main gain and level,
// headphone gain and level, delay return).
using TestLevels = std::array<float, 6>;
inline constexpr std::size_t FIRST_TEST_LEVEL_SLEW = 2;
// After a reset: the dry path on, every output silent, the return off.
inline constexpr TestLevels RESET_TEST_LEVELS = {1.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f};

// Test state: written by the diagnostic listener and the clock-test screen without a lock
// while the engine renders test periods; every field is atomic, and the engine thread takes
// the tone settings and levels up at the start of each test period.
struct TestState {
    TestState() {
        for (std::size_t i = 0; i < TEST_TONE_HZ.size(); ++i) toneRate_[i].store(TEST_TONE_HZ[i]);
        setLevels(RESET_TEST_LEVELS);
    }
    void setLevels(const TestLevels& levels) {
        for (std::size_t k = 0; k < levels.size(); ++k) levels_[k].store(levels[k]);
    }

    std::atomic<std::int32_t> outputSource_{TEST_OUTPUT_SILENT};
    std::atomic<std::uint8_t> gateTest_{0};
    std::atomic<std::uint8_t> midiLoopbackActive_{0};
    std::atomic<std::uint8_t> clockOutTest_{0};
    // Frequency (Hz) and waveform of tones A to D.
    std::array<std::atomic<float>, 4> toneRate_{};
    std::array<std::atomic<int>, 4> toneWaveform_{};
    std::array<std::atomic<float>, 6> levels_{};
    // The clock input's period count as the last test period read it (engine thread writes).
    std::atomic<std::uint32_t> clockInCount_{0};
    // The test clock the clock output follows while clockOutTest_ is set (Hz).
    std::atomic<float> clockHz_{0.0f};
};

struct ServiceState {
    ServiceState() {
        for (auto& tone : testTones_) tone.seedRandom(0x7e57u);
    }
    ServiceState(const ServiceState&) = delete;
    ServiceState& operator=(const ServiceState&) = delete;

    // Held by the automatic-calibration cycle for its whole period after the panel scan, and
    // by the calibrator around every request change, capture arm and copy, and mode switch.
    std::mutex calibrationMutex_;
    std::array<VoiceCalRequest, ENGINE_VOICES> requests_{};
    CaptureChannel<AUDIO_CAPTURE_SIZE> audioCapture_;
    CaptureChannel<AUTO_CAL_VCF_DATA_SIZE> pitchCapture_;
    CaptureChannel<AUTO_CAL_VCF_DATA_SIZE, CV_CAPTURE_COLUMNS> cvCapture_;
    // Calibration lock held: the noise mix level the automatic cycle uses (it scales the noise
    // request of the noise-level set-up).
    float mixNoiseLevel_ = 1.0f;
    // The voice temperature (degrees) as the last automatic-calibration period's panel pass
    // read it; the engine thread writes it, the calibrator reads it.
    std::atomic<float> voiceTemperature_{0.0f};
    // Set once the voice temperature was found stable (tuner or calibrator); never cleared.
    std::atomic<bool> temperatureSettled_{false};
    // Written by the manual-calibration screen, read by the CV-calibration cycle; the cycle
    // only ever uses it limited to 0..7. The trim value itself is the "manualCalValue" element.
    std::atomic<std::int32_t> manualCalVoice_{0};
    // The CV-calibration screen's wizard (pump thread) for the CV-calibration cycle: the two CV
    // outputs' test levels (which the calibrator's CV passes set for the automatic cycle), and
    // new calibration points {low, mid, high} of CV outs 1 and 2, which the cycle takes into
    // the calibration record when the flag is set.
    std::array<std::atomic<float>, 2> cvOutTestLevel_{};
    std::array<std::array<std::atomic<float>, 3>, 2> cvOutPoints_{};
    std::atomic<std::uint8_t> cvOutPointsChanged_{0};
    // A CV pass's points {low, mid, high} for the calibration record's CV entries: every mode
    // reads the record, so the engine writes them in (under the calibration lock) at the start
    // of a period; a bit per entry of the record, set once the entry's points are stored.
    std::array<std::array<std::atomic<float>, 3>, CV_CALIBRATION_COUNT> cvInPoints_{};
    std::atomic<std::uint32_t> cvInPointsPosted_{0};

    TestState testState_;
    // Engine thread: the test clock's phase in cycles (0..1).
    double testClockPhase_ = 0.0;
    std::array<Orvo::ChangeableLFO, 4> testTones_{{{SAMPLE_RATE, FRAMES_PER_PERIOD},
                                                   {SAMPLE_RATE, FRAMES_PER_PERIOD},
                                                   {SAMPLE_RATE, FRAMES_PER_PERIOD},
                                                   {SAMPLE_RATE, FRAMES_PER_PERIOD}}};
    std::array<std::atomic<const VoiceTestRouting*>, ENGINE_VOICES> testRoutings_{};

    ServiceRoutings routings_;
    // Take apart and put back the DIN MIDI subscriptions for the loopback test; set by the
    // bring-up, called by the listener and resetTestState outside the engine thread.
    std::function<void()> breakMidiLoopback_;
    std::function<void()> restoreMidiLoopback_;
};
