// Shared types of the control elements: slots, timbres, text buffers, curves and knob ranges.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <span>

#include "contracts/Timbres.h"
#include "elements/ValueCurves.h"

// Patch slots per element: 0..255 bank x 16 + patch, then compare, panel, initial and scratch.
inline constexpr int SLOT_COUNT = 260;
inline constexpr int COMPARE_SLOT = 256;
inline constexpr int PANEL_SLOT = 257;
inline constexpr int INITIAL_SLOT = 258;
inline constexpr int SCRATCH_SLOT = 259;

inline constexpr bool isSlotInRange(int slot) {
    return slot >= 0 && slot < SLOT_COUNT;
}

// changeOrigin_ values.
inline constexpr int ORIGIN_RECALL = 0;
inline constexpr int ORIGIN_PANEL = 1;
inline constexpr int ORIGIN_MIDI = 2;

// midiController_ value (bit 7) of an element without a controller.
inline constexpr std::uint16_t NO_MIDI_CONTROLLER = 128;

// 1/127 in single precision: a 7-bit MIDI value to a normalised value.
inline constexpr float MIDI_TO_NORMAL = 0.007874016f;

// Every element text fits a 32-character buffer including the terminator.
inline constexpr std::size_t TEXT_BUFFER_SIZE = 32;
using TextBuffer = std::array<char, TEXT_BUFFER_SIZE>;
using TextSpan = std::span<char, TEXT_BUFFER_SIZE>;

// Text shown where an element has no meaningful text.
inline constexpr const char* UNKNOWN_TEXT = "?";

// (direction, x, min, max): direction 0 maps normalised to display units, 1 maps back.
using ValueCurve = float (*)(int direction, float x, float min, float max);
inline constexpr int CURVE_TO_DISPLAY = 0;
inline constexpr int CURVE_TO_NORMAL = 1;

// Writes the text of a display value into a 32-character buffer.
using ValueFormatter = void (*)(TextSpan out, float displayValue);
// Integer variant for the discrete ranges.
using IntFormatter = void (*)(int value, TextSpan out);

// (value, toFile): display value to patch-file value when toFile, else the reverse.
using Conversion = std::function<float(float, bool)>;

// The panel processor's reading filter of one pot.
struct PotFilter {
    std::uint8_t smoothingShift = 5;
    std::int8_t hysteresisLimit = 12;
    std::uint8_t hysteresisStep = 3;
    std::uint8_t hysteresisDecay = 1;
};

// The range record every knob keeps.
struct KnobRange {
    float min = 0.0f;
    float max = 1.0f;
    float offsetMin = -0.1f;
    float offsetMax = 0.1f;
    std::int32_t centreDetent = 0;
    float detentWidth = 0.1f;
    float deadBand = 0.001f;
    PotFilter potFilter{};
    std::int32_t fullScale = 16383;
    ValueCurve curve = linearCurve;
};
