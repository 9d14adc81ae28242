/*
 * Turns element values into short display texts and converts between in-memory, patch-file and
 * sensor units. Percent-like formatters truncate through truncToInt before printing, while times
 * and frequencies choose unit or precision by size and let snprintf round. Rate texts and rate
 * conversion share rateAtIndex, so screen and file agree on the Hz of an index.
 */
#include "elements/ValueFormat.h"

#include <array>
#include <cmath>
#include <cstdio>

#include "dsp/LookupTables.h"

namespace {

// trunc toward zero without undefined conversions of NaN or huge values.
int truncToInt(float v) {
    if (std::isnan(v)) return 0;
    // 2147483520 is the largest float below 2^31; the next one up no longer fits an int.
    if (v >= 2147483520.0f) return 2147483647;
    if (v <= -2147483648.0f) return -2147483647 - 1;
    return static_cast<int>(v);
}

void write(TextSpan out, const char* format, double value) {
    std::snprintf(out.data(), out.size(), format, value);
}

void writeInt(TextSpan out, const char* format, int value) {
    std::snprintf(out.data(), out.size(), format, value);
}

// Starts at A, which is why formatNoteName subtracts 9 before taking the remainder.
constexpr std::array<const char*, 12> NOTE_NAMES{"A",  "A#", "B", "C",  "C#", "D",
                                                 "D#", "E",  "F", "F#", "G",  "G#"};

}  // namespace

void formatPercent(TextSpan out, float d) {
    // Truncation means 0.999 shows 99%; full scale is needed for 100%.
    writeInt(out, "%.1d%%", truncToInt(100.0f * d));
}

void formatSignedPercent(TextSpan out, float d) {
    writeInt(out, "%+.1d%%", truncToInt(100.0f * d));
}

void formatPan(TextSpan out, float d) {
    // Widened so the doubling of a huge display value cannot overflow.
    const long long n = truncToInt(100.0f * d);
    // Truncating before doubling gives steps of two: 0.75 shows 50R, 0.25 shows 50L, and 0.505
    // still counts as centre.
    if (n == 50) {
        std::snprintf(out.data(), out.size(), "->|<-");
    } else if (n > 50) {
        std::snprintf(out.data(), out.size(), "%.1lldR", 2 * (n - 50));
    } else {
        std::snprintf(out.data(), out.size(), "%.1lldL", 2 * (50 - n));
    }
}

void formatCurveShape(TextSpan out, float d) {
    const int n = truncToInt(100.0f * d);
    if (n == 0) {
        std::snprintf(out.data(), out.size(), "Linear");
    } else if (n > 0) {
        writeInt(out, "%d%% Exponential", n);
    } else {
        // Widened because negating the lowest int would overflow.
        std::snprintf(out.data(), out.size(), "%lld%% Logarithmic", -static_cast<long long>(n));
    }
}

void formatSeconds(TextSpan out, float d) {
    // The choice uses the unrounded value, so 9.999 prints as 10.00s.
    write(out, d < 10.0f ? "%.2fs" : "%.0fs", d);
}

void formatMilliseconds(TextSpan out, float d) {
    if (std::fabs(d) < 1000.0f) {
        write(out, "%.2f ms", d);
    } else {
        write(out, "%.2f s", d / 1000.0f);
    }
}

void formatSigned(TextSpan out, float d) {
    write(out, "%+.2f", d);
}

void formatRateHz(TextSpan out, float d) {
    float f = rateAtIndex(d);
    // Keeps a slow but running rate from printing as 0.00; a rate of exactly zero stays zero.
    if (f > 0.0f && f < 0.01f) f = 0.01f;
    if (std::fabs(f) < 1000.0f) {
        write(out, "%.2fHZ", f);
    } else {
        write(out, "%.2fKHZ", f / 1000.0f);
    }
}

void formatTuneHz(TextSpan out, float d) {
    const float k = std::exp2(d / 12.0f);
    // The threshold is 1000 / 440, where the tone reaches 1 kHz. An offset of 12 prints 880.00HZ,
    // 24 prints 1.76KHZ.
    if (k >= 2.2727273f) {
        write(out, "%.2fKHZ", 440.0f * k / 1000.0f);
    } else {
        write(out, "%.2fHZ", 440.0f * k);
    }
}

void formatCutoffHz(TextSpan out, float d) {
    // The bracket is a distance in semitones from 440 Hz, and the factor turns it into octaves. At
    // d 0.5 it is about 6.28 semitones, or roughly 632 Hz.
    const float e = (119.58942f * d - 53.51318f) * 0.0833333f;
    const auto f = static_cast<float>(440.0 * std::exp2(static_cast<double>(e)));
    if (f >= 1000.0f) {
        write(out, "%.2fKHZ", f / 1000.0f);
    } else {
        write(out, "%.2fHZ", f);
    }
}

void formatHz(TextSpan out, float d) {
    if (std::fabs(d) < 1000.0f) {
        write(out, "%.2fHZ", d);
    } else {
        write(out, "%.2fKHZ", d / 1000.0f);
    }
}

void formatInt(int value, TextSpan out) {
    writeInt(out, "%d", value);
}

void formatNoteName(int note, TextSpan out) {
    // Floor modulo keeps the name index inside the table for any note number.
    const long long name = ((static_cast<long long>(note) - 9) % 12 + 12) % 12;
    // Note 60 has name index 51 % 12 = 3 and octave 60 / 12 - 1 = 4, giving C4.
    std::snprintf(out.data(), out.size(), "%s%d", NOTE_NAMES[static_cast<std::size_t>(name)],
                  note / 12 - 1);
}

float identityConversion(float value, bool /*toFile*/) {
    return value;
}

float rateAtIndex(float index) {
    // The negated test also sends NaN to 0, ahead of the integer cast.
    if (!(index > 0.0f)) index = 0.0f;
    if (index > RATE_TABLE_LAST) index = RATE_TABLE_LAST;
    const int i = static_cast<int>(index);
    // The last entry has no right neighbour, so interpolating there would read past the table.
    if (i >= static_cast<int>(RATE_TABLE_SIZE) - 1) return rateTable[RATE_TABLE_SIZE - 1];
    const auto at = static_cast<std::size_t>(i);
    const auto fi = static_cast<float>(i);
    // Index 2.25 takes 0.25 of entry 3 and 0.75 of entry 2.
    return (index - fi) * rateTable[at + 1] + (1.0f - index + fi) * rateTable[at];
}

float rateTableConversion(float value, bool toFile) {
    if (toFile) return rateAtIndex(value);
    return ratePositionForHz(value);
}

float temperatureConversion(float reading) {
    // 0.4 V is zero degrees and one degree is 19.5 mV: a reading of 0.2 is 1 V, about 30.8
    // degrees.
    return (5.0f * reading - 0.4f) * 51.28205f;
}
