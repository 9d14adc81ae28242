// The automatic calibration's configuration file "autocal.cfg": which voices and steps run,
// the filter-sweep settings and the dump switches, with the defaults it is rebuilt from.
#pragma once

#include <array>
#include <cstdint>
#include <string>

#include "contracts/SystemConstants.h"

namespace calibration {

inline constexpr const char* AUTOCAL_CONFIG_PATH = "/mnt/nv_data/autocal.cfg";
inline constexpr int AUTOCAL_CONFIG_VERSION = 2;
inline constexpr int CALIBRATION_KINDS = 16;

// Calibration kinds; the number is also the voice's calibration routing index and, for 0..7,
// its trim DAC channel.
enum CalKind : int {
    CAL_MOD_OSC_PWM = 0,
    CAL_OSC1_TRI = 1,
    CAL_OSC2_TRI = 2,
    CAL_MOD_OSC_TRI = 3,
    CAL_MOD_SINE = 4,
    CAL_VCF2_RANGE = 5,
    CAL_VCF1_HP = 6,
    CAL_VCF1_RANGE = 7,
    CAL_INIT_VOICE = 8,
    CAL_NOISE_LEVEL = 9,
    CAL_TEST_PITCH_TRACKER = 10,
    CAL_OSC1_PULSE_WIDTH = 11,
    CAL_OSC2_PULSE_WIDTH = 12,
    CAL_VCF1_TUNING = 13,
    CAL_VCF2_TUNING = 14,
    CAL_MOD_OSC_SAW_CHECK = 15,
};

struct AutoCalConfig {
    std::array<bool, ENGINE_VOICES> voiceEnable{};
    std::array<bool, CALIBRATION_KINDS> stepFlags{};  // by CalKind; 8, 10 and 15 stay false
    float pitchTrackerThreshold = 0.4f;               // cutoff below which the low tracker runs
    std::int32_t sweepPoints = 100;
    float tuneToleranceCents = 1.0f;
    std::int32_t tuneTries = 10;
    std::int32_t highPassSleepNs = 150000000;
    bool saveAllTriCalInput = false;
    bool saveBestTriCalInput = false;
    bool saveInterpolatedVcfLut = false;
    bool saveVcfPitchInput = false;
    bool testLowPitchTracker = false;
    bool testHighPitchTracker = false;
};

// Reads the file (a missing or unparsable one counts as empty), rebuilds it from the defaults
// when its "Version" is not 2, adds every missing key with its default, writes it back (a
// failed write is ignored) and returns what this run uses. A key of the wrong type stays in
// the file and leaves its field at the reset value (steps off). Numbers that would break a
// step (no sweep points, a settle time of a second or more, a threshold outside 0..1, a
// tolerance or try count not above 0) fall back to their defaults for the run.
AutoCalConfig loadAutoCalConfig(const std::string& systemPath = AUTOCAL_CONFIG_PATH);

}  // namespace calibration
