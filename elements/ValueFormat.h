// Display texts of element values and the conversions between display and patch-file values.
#pragma once

#include "elements/ElementTypes.h"

// Text formatters; each writes a terminated text into the 32-character buffer.
void formatPercent(TextSpan out, float d);
void formatSignedPercent(TextSpan out, float d);
void formatPan(TextSpan out, float d);
void formatCurveShape(TextSpan out, float d);
void formatSeconds(TextSpan out, float d);
void formatMilliseconds(TextSpan out, float d);
void formatSigned(TextSpan out, float d);
// d is a fractional index into the rate table.
void formatRateHz(TextSpan out, float d);
// d is a tuning offset in semitones around 440 Hz.
void formatTuneHz(TextSpan out, float d);
// d is a normalised cutoff; 0..1 spans 20 Hz to 20 kHz.
void formatCutoffHz(TextSpan out, float d);
void formatHz(TextSpan out, float d);

// Integer formatters of the discrete ranges.
void formatInt(int value, TextSpan out);
void formatNoteName(int note, TextSpan out);

// Conversions between display values and patch-file values.
float identityConversion(float value, bool toFile);
// Rate-limit knobs: a fractional rate-table index in memory, Hz in the patch file.
float rateTableConversion(float value, bool toFile);
// A normalised 5 V sensor reading to degrees Celsius.
float temperatureConversion(float reading);

// Rate in Hz at a fractional rate-table index, clamped to the table.
float rateAtIndex(float index);
