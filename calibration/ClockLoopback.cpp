/*
 * Turns a period count and a detect voltage into one verdict, judging the voltage first so that a
 * missing cable is not reported as a wrong frequency.
 */
#include "calibration/ClockLoopback.h"

namespace calibration {
namespace {

constexpr float DETECT_VOLTS = 0.3f;
constexpr double TICKS_PER_SECOND = 98305000.0;
constexpr double LOWEST_HZ = 94.0;
constexpr double HIGHEST_HZ = 98.0;

}  // namespace

ClockLoopback judgeClockLoopback(std::uint32_t periodCount, float detectVolts) {
    if (detectVolts < DETECT_VOLTS) return ClockLoopback::NotPluggedIn;
    if (periodCount == 0) return ClockLoopback::WrongFrequency;
    const double hz = TICKS_PER_SECOND / periodCount;
    // A count of 1024010 gives about 96 Hz and passes.
    return hz > LOWEST_HZ && hz < HIGHEST_HZ ? ClockLoopback::Pass : ClockLoopback::WrongFrequency;
}

}  // namespace calibration
