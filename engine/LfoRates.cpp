/*
 * Turns a knob position into an LFO rate, synchronised through a note division and the tempo or
 * free running by interpolating the rate table between two limits.
 */
#include "engine/LfoRates.h"

#include <algorithm>

#include "dsp/LookupTables.h"

namespace {

float unitKnob(float knob) {
    // The negated test also catches NaN, which must not reach the index conversion in pick.
    if (!(knob > 0.0f)) return 0.0f;
    return std::min(knob, 1.0f);
}

float pick(std::span<const float> table, float knob) {
    const auto last = static_cast<float>(table.size() - 1);
    // Truncates, so the last entry needs a full knob: with 13 entries, 0.99 gives 11.
    return table[static_cast<std::size_t>(knob * last)];
}

}  // namespace

float lfoDivision(int syncType, float knob) {
    const float k = unitKnob(knob);
    switch (syncType) {
        case 0:
            return pick(COMBINED_DIVISIONS, k);
        case 1:
            return pick(STRAIGHT_DIVISIONS, k);
        case 2:
            return pick(TRIPLET_DIVISIONS, k);
        case 3:
            return pick(DOTTED_DIVISIONS, k);
        default:
            return 1.0f;
    }
}

float lfoRateHz(bool sync, int syncType, float knob, float lowLimit, float highLimit, float tempo) {
    const float k = unitKnob(knob);
    // At tempo 120, a division of 0.5 lasts 1 second, giving 1 Hz.
    if (sync) return 1.0f / ((240.0f / tempo) * lfoDivision(syncType, k));
    float x = k * highLimit + (1.0f - k) * lowLimit;
    // Limits outside the table's positions are held to it.
    if (!(x > 0.0f)) x = 0.0f;
    x = std::min(x, RATE_TABLE_LAST);
    const int i = static_cast<int>(x);
    // Returns early because the interpolation below also reads entry i + 1.
    if (i == static_cast<int>(RATE_TABLE_LAST)) return rateTable[RATE_TABLE_SIZE - 1];
    const float f = x - static_cast<float>(i);
    const auto u = static_cast<std::size_t>(i);
    return f * rateTable[u + 1] + (1.0f - f) * rateTable[u];
}
