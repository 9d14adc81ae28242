/*
 * Maps pot readings to the values a knob applies. Calibration brings a reading to 0..1, singly or
 * four at a time; takeoverStep notes where the movement starts and passes the position to step,
 * which keeps a recalled value from jumping. After rearm, takeoverStep has to run before step,
 * because it supplies startPosition.
 */
#include "elements/PotTakeover.h"

float SoftTakeover::step(int knobMode, float p) {
    float result = p;
    const double pd = p;
    if (knobMode == 1) {
        if (pickedUp == 0) {
            // An end picks up only once the pot has been inside 0.01..0.99, so a pot resting at an
            // end since the recall does not count.
            if (awayFromEnds != 0 && (pd <= 0.0001 || pd >= 0.9999)) {
                pickedUp = 1;
            } else {
                // Start 0.5 with target 0.8: the pot at 0.25 gives 0.4, at 0.75 it gives 0.9.
                const float s = startPosition;
                const float g = target;
                // A start at an end would divide by zero; the target keeps the value continuous.
                if (p <= s) {
                    result = s > 0.0f ? p * g / s : g;
                } else {
                    result = s < 1.0f ? (p - s) * (1.0f - g) / (1.0f - s) + g : g;
                }
                if (pd >= 0.01 && pd <= 0.99) awayFromEnds = 1;
            }
        }
    } else if (knobMode == 2) {
        if (pickedUp == 0) {
            const float g = target;
            // Comparing sides, not equality, catches a fast movement that skips the target. From
            // 0.2 towards 0.6, 0.5 still gives 0.6 and 0.65 takes over.
            const bool crossed = startPosition >= g ? p <= g : p >= g;
            if (crossed) {
                pickedUp = 1;
            } else {
                result = g;
            }
        }
    } else {
        pickedUp = 1;
    }
    output = result;
    return result;
}

void SoftTakeover::rearm(float recalled) {
    output = recalled;
    target = recalled;
    startSet = 0;
    pickedUp = 0;
    awayFromEnds = 0;
}

float calibratedPosition(float r, float lo, float c, float hi, float d) {
    float p;
    if (lo < hi) {
        // The dead band shortens both segments: with lo 0, c 0.5, hi 1 and d 0.02, a reading of
        // 0.02 gives 0 and 0.26 gives 0.25.
        p = r < c ? 0.5f - 0.5f * (r - c) / (lo + d - c) : 0.5f + 0.5f * (r - c) / (hi - c - d);
    } else {
        p = r >= c ? 0.5f - 0.5f * (r - c) / (lo - c - d) : 0.5f + 0.5f * (r - c) / (hi + d - c);
    }
    // NaN, as from 0 / 0 on an empty segment, would pass both limits below unchanged.
    if (!(p == p)) return 1.0f;
    if (p < 0.0f) return 0.0f;
    return p > 1.0f ? 1.0f : p;
}

Orvo::FloatLanes calibratedPositionLanes(Orvo::FloatLanes r, float lo, float c, float hi, float d) {
    using Orvo::FloatLanes;
    // The scalar code's two segments, with the calibration's direction chosen once.
    const bool rising = lo < hi;
    const float below = rising ? lo + d - c : lo - c - d;
    const float above = rising ? hi - c - d : hi + d - c;
    const FloatLanes centre = Orvo::broadcastLanes(c);
    const auto lower = rising ? r < centre : r >= centre;
    const FloatLanes half = 0.5f * (r - c);
    FloatLanes p = lower ? 0.5f - half / below : 0.5f + half / above;
    const FloatLanes zero{};
    const FloatLanes one = Orvo::broadcastLanes(1.0f);
    p = p == p ? p : one;
    p = p < zero ? zero : p;
    return p > one ? one : p;
}

float centreDetentPosition(float p, float width) {
    const float a = 0.5f - width / 2.0f;
    const float b = 0.5f + width / 2.0f;
    // Width 0.1 stretches 0..0.45 over 0..0.5, so 0.225 gives 0.25.
    if (p < a) return p * 0.5f / a;
    if (p > b) return 0.5f + (p - b) * 0.5f / (1.0f - b);
    return 0.5f;
}

float limitedOffset(float value, float offset) {
    const float sum = value + offset;
    if (sum >= 0.0f && sum <= 1.0f) return offset;
    return offset > 0.0f ? 1.0f - value : -value;
}

float takeoverStep(SoftTakeover& record, const KnobRange& range, float position, int knobMode,
                   bool takeoverOn) {
    if (record.startSet == 0) {
        record.startPosition = position;
        record.startSet = 1;
    }
    if (!takeoverOn) return position;
    float p = position;
    // Before pickup the position stays on the undetented scale that startPosition was recorded on.
    if (record.pickedUp != 0 && range.centreDetent != 0) {
        p = centreDetentPosition(p, range.detentWidth);
    }
    return record.step(knobMode, p);
}
