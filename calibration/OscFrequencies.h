// The 24 oscillator frequencies as the hardware's period counters give them.
#pragma once

#include <array>

#include "contracts/TuningData.h"

class PylonSoundengine;

namespace calibration {

// The counters count ticks of this clock in one oscillator period.
inline constexpr double OSC_COUNTER_CLOCK_HZ = 98305000.0;

// Per voice: OSC1, OSC2, mod oscillator.
using OscFrequencies = std::array<std::array<float, TUNED_OSCILLATORS>, ENGINE_VOICES>;

// The raw period count of oscillator osc of a voice (0 while nothing is mapped).
std::uint32_t oscPeriodCount(const PylonSoundengine& engine, int voice, int osc);
// 98305000 / count for every oscillator; a counter at 0 (no oscillation) reads 0 Hz.
void readOscFrequencies(const PylonSoundengine& engine, OscFrequencies& out);

}  // namespace calibration
