// Oscillator tuning table, quick-tune points and the per-voice pitch offsets derived from them.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

#include "contracts/SystemConstants.h"

inline constexpr std::size_t TUNED_OSCILLATORS = 3;  // oscillator 1, oscillator 2, mod oscillator
inline constexpr std::size_t TUNING_POINTS = 104;    // notes 24..127
inline constexpr int TUNING_FIRST_NOTE = 24;
inline constexpr std::size_t QUICK_TUNE_CAPACITY = 100;
inline constexpr std::size_t QUICK_TUNE_VALUES = 25;

inline constexpr std::size_t TUNED_OSC1 = 0;
inline constexpr std::size_t TUNED_OSC2 = 1;
inline constexpr std::size_t TUNED_MOD_OSC = 2;

struct TuningPoint {
    float note = 0.0f;
    float targetHz = 0.0f;
    float measuredHz = 0.0f;
    float dacValue = 0.0f;  // -1..1, the control value that plays the note
};

// Element 0 is the voice temperature in degrees Celsius; element 1 + 3v + k the frequency of
// oscillator k of voice v at the fixed quick-tune control value.
using QuickTunePoint = std::array<float, QUICK_TUNE_VALUES>;

using OscillatorTuning = std::array<TuningPoint, TUNING_POINTS>;

// Zero until a tuning file is read or a tuning run rebuilds the defaults.
struct TuningData {
    std::array<std::array<OscillatorTuning, TUNED_OSCILLATORS>, ENGINE_VOICES> points{};
    std::array<QuickTunePoint, QUICK_TUNE_CAPACITY> quickTunePoints{};
    std::array<float, TUNING_POINTS> oscTargetHz{};
    std::array<float, TUNING_POINTS> modTargetHz{};
    std::int32_t quickTuneCount = 0;
    std::int32_t referenceIndex = 0;
    std::int32_t version = 0;
};

// Pitch offsets in semitones per voice and oscillator, read every frame by the voice computation.
using TuningOffsets = std::array<std::array<float, TUNED_OSCILLATORS>, ENGINE_VOICES>;

// Where the temperature compensation stands: the quick-tune points that bracket the current
// temperature, the weight between them and the next voice whose offsets are due.
struct TuningCompensation {
    std::array<std::array<float, TUNED_OSCILLATORS>, ENGINE_VOICES> currentFrequencies{};
    float weight = 0.0f;
    std::int32_t lowerIndex = -1;
    std::int32_t upperIndex = -1;
    std::int32_t nextVoice = 8;  // 8 or more: the offset pass is idle
};

// Equal-tempered targets for every point and both target arrays; quick-tune points are kept.
void buildDefaultTuningTable(TuningData& data);

// Chooses the quick-tune points that bracket a voice temperature (degrees Celsius) and restarts
// the offset pass; without points, or with none within 100 degrees, the pass stays idle.
void setTuningTemperature(TuningCompensation& c, const TuningData& data, float celsius);
// One step of the offset pass: the offsets of the next voice against the reference point, in
// semitones; nothing while the pass is idle. A point outside the table, or a frequency that is
// not positive, leaves that offset as it was.
void updateTuningOffsets(TuningCompensation& c, const TuningData& data, TuningOffsets& offsets);
