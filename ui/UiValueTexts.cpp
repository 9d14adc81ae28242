/*
 * Turns knob positions, table indexes and frequencies into short display texts. The LFO and delay
 * functions choose a table by sync type and let at() scale the knob value to an index, the delay
 * ones with the knob reversed. Division names are pointers to constant strings that the caller
 * must not free, while formatFrequency() writes into the caller's buffer.
 */
#include "ui/UiValueTexts.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <span>

#include "engine/LfoRates.h"

namespace ui {
namespace {

// Dotted, straight and triplet values merged from longest to shortest. The 39 entries go with the
// scale of 38 in lfoDivisionText(); change both together.
constexpr const char* LFO_COMBINED[] = {
    "64 D",  "64",   "32 D",   "64 T",   "32",    "16 D",   "32 T",   "16",    "8 D",   "16 T",
    "8",     "4 D",  "8 T",    "4",      "2 D",   "4 T",    "2",      "1 D",   "2 T",   "1",
    "1/2 D", "1 T",  "1/2",    "1/4 D",  "1/2 T", "1/4",    "1/8 D",  "1/4 T", "1/8",   "1/16 D",
    "1/8 T", "1/16", "1/32 D", "1/16 T", "1/32",  "1/64 D", "1/32 T", "1/64",  "1/64 T"};
constexpr const char* LFO_STRAIGHT[] = {"64",  "32",  "16",  "8",    "4",    "2",   "1",
                                        "1/2", "1/4", "1/8", "1/16", "1/32", "1/64"};
constexpr const char* LFO_TRIPLET[] = {"64 T",   "32 T",   "16 T",  "8 T",   "4 T",
                                       "2 T",    "1 T",    "1/2 T", "1/4 T", "1/8 T",
                                       "1/16 T", "1/32 T", "1/64 T"};
constexpr const char* LFO_DOTTED[] = {"64 D",  "32 D",  "16 D",  "8 D",    "4 D",    "2 D",   "1 D",
                                      "1/2 D", "1/4 D", "1/8 D", "1/16 D", "1/32 D", "1/64 D"};
constexpr const char* DELAY_COMBINED[] = {"1 D",    "2 T",    "1",    "1/2 D",  "1 T",    "1/2",
                                          "1/4 D",  "1/2 T",  "1/4",  "1/8 D",  "1/4 T",  "1/8",
                                          "1/16 D", "1/8 T",  "1/16", "1/32 D", "1/16 T", "1/32",
                                          "1/64 D", "1/32 T", "1/64", "1/64 T"};
constexpr const char* DELAY_STRAIGHT[] = {"1", "1/2", "1/4", "1/8", "1/16", "1/32", "1/64"};
constexpr const char* DELAY_TRIPLET[] = {"2 T",   "1 T",    "1/2 T",  "1/4 T",
                                         "1/8 T", "1/16 T", "1/32 T", "1/64 T"};
constexpr const char* DELAY_DOTTED[] = {"1 D",    "1/2 D",  "1/4 D", "1/8 D",
                                        "1/16 D", "1/32 D", "1/64 D"};
// Grouped by note value as dotted, straight, triplet, so not sorted by length: 2T comes before the
// longer 1D.
constexpr const char* CLOCK_DIVISIONS[] = {"2D",    "2",    "2T",    "1D",    "1",    "1T",
                                           "1/2D",  "1/2",  "1/2T",  "1/4D",  "1/4",  "1/4T",
                                           "1/8D",  "1/8",  "1/8T",  "1/16D", "1/16", "1/16T",
                                           "1/32D", "1/32", "1/32T", "1/64D", "1/64", "1/64T"};

// A table entry at int(scale x v); v is held to 0..1 so no index leaves the table.
const char* at(std::span<const char* const> table, float v, float scale) {
    // Written as a negated test so that NaN also becomes 0; converting NaN or a negative float to
    // an unsigned index is undefined.
    if (!(v > 0.0f)) v = 0.0f;
    if (v > 1.0f) v = 1.0f;
    // Truncates, so the last entry needs the full knob: with scale 12, 0.99 gives 11 and only 1.0
    // gives 12.
    const auto i = static_cast<std::size_t>(v * scale);
    return table[std::min(i, table.size() - 1)];
}

}  // namespace

const char* lfoDivisionText(int syncType, float v) {
    switch (syncType) {
        case 0:
            // The scale is the table's last index: v = 0.5 gives 19, which is "1".
            return at(LFO_COMBINED, v, 38.0f);
        case 1:
            return at(LFO_STRAIGHT, v, 12.0f);
        case 2:
            return at(LFO_TRIPLET, v, 12.0f);
        case 3:
            return at(LFO_DOTTED, v, 12.0f);
        default:
            return nullptr;
    }
}

const char* delayDivisionText(int syncType, float v) {
    switch (syncType) {
        case 0:
            // Reversed, so turning up lengthens the delay: v = 0 gives index 21, "1/64 T", and v =
            // 1 gives index 0, "1 D".
            return at(DELAY_COMBINED, 1.0f - v, 21.0f);
        case 1:
            return at(DELAY_STRAIGHT, 1.0f - v, 6.0f);
        case 2:
            return at(DELAY_TRIPLET, 1.0f - v, 7.0f);
        case 3:
            return at(DELAY_DOTTED, 1.0f - v, 6.0f);
        default:
            return nullptr;
    }
}

const char* clockDivisionText(int index) {
    constexpr int COUNT = static_cast<int>(std::size(CLOCK_DIVISIONS));
    // Index 10 gives "1/4"; -1 and 24 give "?".
    return index >= 0 && index < COUNT ? CLOCK_DIVISIONS[index] : "?";
}

void formatFrequency(char* out, std::size_t size, float hz) {
    // The magnitude decides the unit, so -1500 becomes "-1.50KHZ". The test precedes rounding:
    // 999.999 prints as "1000.00HZ".
    if (std::fabs(hz) >= 1000.0f) {
        std::snprintf(out, size, "%.2fKHZ", static_cast<double>(hz * 0.001f));
    } else {
        std::snprintf(out, size, "%.2fHZ", static_cast<double>(hz));
    }
}

float lfoRateFromLimits(float x, float lo, float hi) {
    return lfoRateHz(false, 0, x, lo, hi, 0.0f);
}

}  // namespace ui
