// Value curves between a knob's normalised value and its display units.
#pragma once

// Each curve is (direction, x, min, max): direction 0 maps a normalised x to display units,
// direction 1 maps a display value back to a normalised one.
float linearCurve(int direction, float x, float min, float max);
float expTaperCurve(int direction, float x, float min, float max);
float steepExpTaperCurve(int direction, float x, float min, float max);
float wideBipolarLogTaperCurve(int direction, float x, float min, float max);
float bipolarLogTaperCurve(int direction, float x, float min, float max);
float bipolarExpTaperCurve(int direction, float x, float min, float max);
