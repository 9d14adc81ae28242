// Control state of one analogue voice and its per-period computation of the 24 output frames.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>

#include "contracts/CalibrationData.h"
#include "contracts/ModulationRows.h"
#include "contracts/SystemConstants.h"
#include "contracts/TuningData.h"
#include "dsp/ChangeableLFO.h"
#include "dsp/Glide.h"
#include "dsp/OnePole.h"
#include "dsp/SlewGen.h"
#include "dsp/VariableWaveshapeLfoV9.h"
#include "engine/HardwareControl.h"
#include "engine/TimbreSettings.h"
#include "engine/VoiceFrame.h"

inline constexpr std::size_t MOD_SOURCE_FLOATS = MOD_SOURCE_ROWS * FRAMES_PER_PERIOD;
inline constexpr float VOICE_SLEW_STEP = 0.02084f;
inline constexpr int PENDING_START_PERIODS = 3;
inline constexpr int TRIGGER_PERIODS = 5;

class VoiceControlBlock;
class VoiceSection;

// Writes a trim DAC register of a voice; returns 0 when the value was written.
using VoiceDacWriter = int (*)(int voice, int reg, int value);

// The note that waits on a voice until a steal fade or a soft start has finished.
struct PendingNote {
    std::uint8_t gate_ = 1;
    float note_ = 0.0f;
    float interval_ = 0.0f;
    std::uint8_t velocity_ = 0;
    float vcaVelocity_ = 0.0f;
    float filterVelocity_ = 0.0f;
    std::int32_t sourceTag_ = 0;
    float spreadPosition_ = 0.0f;
    float oscDetune_ = 0.0f;
    float modOscDetune_ = 0.0f;
    const TimbreSettings* timbre_ = nullptr;
    std::int8_t owner_ = 0;
};

class VoiceControlBlock {
  public:
    // Voice voiceNumber of the section: its calibration, the control block, the other voices,
    // the tuning data and timbre A's settings until a note gives it a timbre.
    VoiceControlBlock(int voiceNumber, VoiceSection& section);

    // One period: output frames is the current half of the per-voice output window (at least
    // board::VOICE_OUTPUT_BYTES); sources and destinations are this voice's modulation rows (row r,
    // frame f at r * 24 + f); gate-on and gate-off are set to 1 on a gate edge, never cleared.
    void computeControls(std::span<std::uint8_t, board::VOICE_OUTPUT_BYTES> outputFrames,
                         std::span<float, MOD_SOURCE_FLOATS> sources,
                         std::span<const float, MOD_DEST_FLOATS> destinations, std::uint8_t& gateOn,
                         std::uint8_t& gateOff);

    // Opens or closes the gate: envelopes, hardware gate bits and LFO restarts.
    void setGate(bool on);
    // The closing steps alone: both envelopes to their release and the voice's hardware gate
    // and keyboard-reset bits cleared (a sustained voice whose pedal comes up).
    void closeEnvelopesAndGate();

    // Writes value to trim channel 0..7 and records it in the calibration once the write
    // succeeded. Returns false for a channel outside 0..7 or a failed write. The caller names
    // the channel: the calibrator and the manual page each write their own, under the
    // calibration lock.
    bool writeCalDac(int channel, int value);

    Orvo::ChangeableLFO lfo1_{SAMPLE_RATE, FRAMES_PER_PERIOD};
    Orvo::ChangeableLFO lfo2_{SAMPLE_RATE, FRAMES_PER_PERIOD};
    Orvo::VariableWaveshapeLfoV9 pitchLfo_{SAMPLE_RATE, FRAMES_PER_PERIOD};
    Orvo::OnePole vcaEnvelope_;
    Orvo::OnePole filterEnvelope_;
    Orvo::Glide glide_;
    HardwareControlBlock& hardware_;  // switch bytes, sync words and gate word
    VoiceCalibration& voiceCalibration_;
    std::array<VoiceControlBlock, ENGINE_VOICES>& voices_;
    const TimbreSettings* timbre_;  // the settings of the timbre the voice plays
    std::int8_t owner_ = 0;         // 0 timbre A, 1 timbre B
    std::int8_t voiceNumber_ = 0;
    float lfo1RateHz_ = 0.0f;
    float lfo2RateHz_ = 0.0f;
    float pitchLfoRateHz_ = 0.0f;
    V9Util::SlewGen velocitySlew_;
    float filterVelocity_ = 0.0f;
    float note_ = 0.0f;
    float playedNote_ = 0.0f;
    std::int32_t sourceTag_ = 0;
    float spreadPosition_ = 0.0f;
    float oscDetune_ = 0.0f;
    float modOscDetune_ = 0.0f;
    float modOscLowNote_ = 0.0f;
    float modOscHighNote_ = 0.0f;
    std::uint32_t startStamp_ = 0;
    V9Util::SlewGen fadeSlew_;
    PendingNote pendingNote_;
    std::uint8_t stealFade_ = 1;
    int pendingCount_ = 0;
    float loudness_ = 0.0f;
    float panSpread_ = 0.0f;
    PeriodDecibels periodDecibels_;
    std::uint8_t reserved_ = 0;
    std::uint8_t gate_ = 0;
    std::uint8_t lastGate_ = 0;
    int triggerCount_ = 0;
    std::uint8_t startInProgress_ = 0;
    std::array<float, 16> randomUni_{};
    std::array<float, 16> randomBi_{};
    float globalTune_ = 0.0f;
    std::int32_t voiceMode_ = 0;  // the engine mode, copied by every mode switch
    // DAC values (-1..1) of oscillator 1, oscillator 2 and the modulation oscillator that the
    // tuner's search sets while the engine runs the tuner mode; one aligned float each.
    std::array<float, 3> tunerDac_{};

    const TuningData& tuning_;
    const TuningOffsets& tuningOffsets_;
    VoiceDacWriter dacWriter_;
    unsigned randomSeed_ = 1;  // random LFO steps, drawn without the library's lock

    // Takes over the pending note's pitch, velocities, spread, detune, timbre and owner; a voice
    // that changes timbre joins the phase of its new timbre's global LFOs. A note that starts at
    // once takes it at its start, a waiting one when the voice computation starts it.
    void takePendingNote();
    // The voice computation's start of a waiting note, once the steal fade or the velocity slew
    // has settled: takes the note and sets its gate (a steal waits out its count first).
    void startPendingNote();

  private:
    void transferSettings(const TimbreSettings& s);
    void writeSwitchBits(const TimbreSettings& s);
    void writeSyncWords(const TimbreSettings& s);
    int firstVoiceOfOwner() const;
};
