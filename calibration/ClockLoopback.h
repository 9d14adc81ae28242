// The clock-loopback test's verdict: a cable from the clock output to the clock input must
// carry the test clock back at its frequency.
#pragma once

#include <cstdint>

namespace calibration {

inline constexpr float CLOCK_LOOPBACK_HZ = 96.0f;

enum class ClockLoopback : int { Pass = 1, WrongFrequency = 2, NotPluggedIn = 3 };

// From the clock input's period count (98.305 MHz ticks) and the clock-detect level in volts:
// a plug reads 0.3 V or more, and the frequency must lie strictly between 94 and 98 Hz.
ClockLoopback judgeClockLoopback(std::uint32_t periodCount, float detectVolts);

}  // namespace calibration
