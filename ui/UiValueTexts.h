// The texts the value pop-up computes itself: synchronised note divisions of the LFOs and the
// delay, the clock-division names and frequencies.
#pragma once

#include <cstddef>

namespace ui {

// The division an LFO rate knob at v (0..1) picks for a sync type (0 combined, 1 straight,
// 2 triplet, 3 dotted); null for another sync type.
const char* lfoDivisionText(int syncType, float v);
// The same for a delay time knob (the divisions run the other way).
const char* delayDivisionText(int syncType, float v);
// The clock divider's division at an index; "?" outside the table.
const char* clockDivisionText(int index);
// "%.2fKHZ" from 1000 Hz on, "%.2fHZ" below.
void formatFrequency(char* out, std::size_t size, float hz);
// The free-running rate of an LFO whose rate knob stores x between the rate limits lo and hi
// (units 0..1000), read off the engine's rate table.
float lfoRateFromLimits(float x, float lo, float hi);

}  // namespace ui
