// Calibration records of the analogue voices and the CV connections, with their factory values.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>

#include "contracts/SystemConstants.h"

inline constexpr std::size_t CAL_DAC_CHANNELS = 8;
inline constexpr std::size_t VCF_LUT_SIZE = 16384;
inline constexpr std::size_t CV_CALIBRATION_COUNT = 6;

// Trim values a voice starts with before any calibration file was read.
inline constexpr std::array<std::uint8_t, CAL_DAC_CHANNELS> DEFAULT_CAL_DAC = {143, 82,  83,  63,
                                                                               138, 104, 222, 109};

// Calibration-file keys of the trim channels, channel 0 first (channel n is DAC register 8 + n).
inline constexpr std::array<std::string_view, CAL_DAC_CHANNELS> CAL_DAC_KEYS = {
    "kModOscPwmCal", "kOsc1TriCal",   "kOsc2TriCal", "kModOscTriCal",
    "kModSineCal",   "kVcf2RangeCal", "kVcf1HpCal",  "kVcf1RangeCal"};

// Rear-panel connection names in the order of CalibrationData::cv.
inline constexpr std::array<std::string_view, CV_CALIBRATION_COUNT> CV_CALIBRATION_NAMES = {
    "cvOut1", "cvOut2", "cvIn1", "cvIn2", "sustain", "expression"};

inline constexpr std::size_t CV_OUT1 = 0;
inline constexpr std::size_t CV_OUT2 = 1;

// Everything the voice computation and the trim writer need to know about one analogue voice.
struct VoiceCalibration {
    std::array<std::uint8_t, CAL_DAC_CHANNELS> calDac = DEFAULT_CAL_DAC;
    std::array<std::uint16_t, VCF_LUT_SIZE> vcf1Lut{};
    std::array<std::uint16_t, VCF_LUT_SIZE> vcf2Lut{};
    // Pulse-width DAC value at width 0 and at width 1, as fractions of full scale.
    std::array<float, 2> osc1Pulse{};
    std::array<float, 2> osc2Pulse{};
};

// Values of a connection at the bottom, the centre and the top of its range.
struct CvCalibration {
    float low = -1.0f;
    float centre = 0.0f;
    float high = 1.0f;
};

struct CalibrationData {
    std::int32_t version = 0;
    std::array<VoiceCalibration, ENGINE_VOICES> voices{};
    float noiseLevel = 1.0f;
    std::array<CvCalibration, CV_CALIBRATION_COUNT> cv{};
};

// Fills a cutoff table with the curve an uncalibrated filter is driven with.
void buildVcfCurveTable(std::span<std::uint16_t, VCF_LUT_SIZE> table);
