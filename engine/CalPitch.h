// Oscillator pitch words of the calibration cycles, looked up in a voice's tuning table.
#pragma once

#include <cstdint>

#include "contracts/TuningData.h"

// Word that plays note n on oscillator osc (0 OSC1, 1 OSC2, 2 mod oscillator) from that
// oscillator's table: the main oscillators extrapolate along their first or last segment, the
// mod oscillator falls to control value -1 at note -60.3763 below the table and holds its top
// point (note 103) above it. A segment of zero width plays its first point.
std::uint16_t calPitchWord(const OscillatorTuning& table, int osc, float n);
