// Engine lookup tables built once by the bring-up, and the index conventions of their readers.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>

inline constexpr std::size_t CONTROL_TABLE_SIZE = 16384;
inline constexpr std::size_t RATE_TABLE_SIZE = 1001;
inline constexpr std::size_t LOG_CODE_TABLE_SIZE = 65536;
inline constexpr std::size_t GLIDE_CURVE_SIZE = 1000;
inline constexpr float RATE_TABLE_LAST = 1000.0f;

// Note number per control value (index int(v * 16383)).
extern const std::array<float, CONTROL_TABLE_SIZE>& pitchTable;
// Rate in Hz per knob position 0..1000.
extern const std::array<float, RATE_TABLE_SIZE>& rateTable;
extern const std::array<float, CONTROL_TABLE_SIZE>& responseCurve1;
// Oscillator FM depth word per responseCurve1 entry: (1 - entry)^4 of 65535 in single precision,
// truncated, so a voice frame reads the word where it would read the curve.
extern const std::array<std::uint16_t, CONTROL_TABLE_SIZE>& fmDepthWordTable;
extern const std::array<float, CONTROL_TABLE_SIZE>& responseCurve2;
// Logarithmic 16-bit code per 16-bit linear input; 6553.5 codes per decade.
extern const std::array<std::uint16_t, LOG_CODE_TABLE_SIZE>& logCodeTable;
// Modulation-map shaping curves over an input -1..1 (see modMapCurveIndex).
extern const std::array<float, CONTROL_TABLE_SIZE>& modMapExpCurve;
extern const std::array<float, CONTROL_TABLE_SIZE>& modMapLogCurve;
// Glide factor per GLIDE knob value (index int(v * 999)).
extern const std::array<float, GLIDE_CURVE_SIZE>& glideCurve;

// Fills all nine tables; runs once on the initial thread before any reader exists.
void buildLookupTables();

// Index into glideCurve for a GLIDE knob value v, clamped to 0..1 (NaN reads as 0).
std::size_t glideCurveIndex(float v);

// Index into the modulation-map curves for an input a, clamped to -1..1 (NaN reads as 0).
std::size_t modMapCurveIndex(float a);

// Modulation-map shaping: (1 - amount) * a + amount * curve[index of a].
float modMapShape(std::span<const float, CONTROL_TABLE_SIZE> curve, float a, float amount);

// The fractional position 0..1000 of a rate in Hz, between the rate table's neighbouring
// entries. Rates of 1000 Hz or more give 1000; negative rates (and NaN) give 0.
float ratePositionForHz(float hz);
