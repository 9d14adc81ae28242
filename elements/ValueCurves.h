// Value curves between a knob's normalised value and its display units.
#pragma once

// Each curve is (direction, x, min, max): direction 0 maps a normalised x to display units,
// direction 1 maps a display value back to a normalised one.
// Inline: knobs test for it to skip the call through the range's curve pointer.
inline float linearCurve(int direction, float x, float min, float max) {
    if (direction == 0) return min + (max - min) * x;
    return (x - min) / (max - min);
}
float expTaperCurve(int direction, float x, float min, float max);
float steepExpTaperCurve(int direction, float x, float min, float max);
float wideBipolarLogTaperCurve(int direction, float x, float min, float max);
float bipolarLogTaperCurve(int direction, float x, float min, float max);
float bipolarExpTaperCurve(int direction, float x, float min, float max);
