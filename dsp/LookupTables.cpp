/*
 * Computes the engine's curves into private arrays and offers them to readers through const
 * references. buildLookupTables() fills them in a fixed order, because the FM depth words are
 * derived from the first response curve; until it has run, readers see zeros. The remaining
 * functions turn a control value into a table index, blend a curve with its straight input, or
 * search the rate table backwards from hertz to knob position.
 */
#include "dsp/LookupTables.h"

#include <algorithm>
#include <cmath>

namespace {

// Written only by the build step below; everything else reads the const views.
std::array<float, CONTROL_TABLE_SIZE> pitchTableStorage{};
std::array<float, RATE_TABLE_SIZE> rateTableStorage{};
std::array<float, CONTROL_TABLE_SIZE> responseCurve1Storage{};
std::array<float, CONTROL_TABLE_SIZE> responseCurve2Storage{};
std::array<std::uint16_t, CONTROL_TABLE_SIZE> fmDepthWordStorage{};
std::array<std::uint16_t, LOG_CODE_TABLE_SIZE> logCodeTableStorage{};
std::array<float, CONTROL_TABLE_SIZE> modMapExpCurveStorage{};
std::array<float, CONTROL_TABLE_SIZE> modMapLogCurveStorage{};
std::array<float, GLIDE_CURVE_SIZE> glideCurveStorage{};

}  // namespace

const std::array<float, CONTROL_TABLE_SIZE>& pitchTable = pitchTableStorage;
const std::array<float, RATE_TABLE_SIZE>& rateTable = rateTableStorage;
const std::array<float, CONTROL_TABLE_SIZE>& responseCurve1 = responseCurve1Storage;
const std::array<float, CONTROL_TABLE_SIZE>& responseCurve2 = responseCurve2Storage;
const std::array<std::uint16_t, CONTROL_TABLE_SIZE>& fmDepthWordTable = fmDepthWordStorage;
const std::array<std::uint16_t, LOG_CODE_TABLE_SIZE>& logCodeTable = logCodeTableStorage;
const std::array<float, CONTROL_TABLE_SIZE>& modMapExpCurve = modMapExpCurveStorage;
const std::array<float, CONTROL_TABLE_SIZE>& modMapLogCurve = modMapLogCurveStorage;
const std::array<float, GLIDE_CURVE_SIZE>& glideCurve = glideCurveStorage;

// Each table is computed step by step in the precision the readers were tuned against:
// single precision throughout, except the two powers of two marked as double.
namespace {

constexpr float INDEX_TO_UNIT = 6.1035156e-05f;  // 2^-14
constexpr float MOD_MAP_STEP = 0.00012207776f;   // 2/16383

void buildPitchTable() {
    pitchTableStorage[0] = 15.48682f;
    for (std::size_t i = 1; i < pitchTableStorage.size(); ++i) {
        const float n = static_cast<float>(i);
        const float s = (n * 0.0072991587f - 53.51318f) * 0.083333336f;
        const float q = static_cast<float>(std::exp2(static_cast<double>(s)) * 440.0);
        // Going to hertz and back cancels out, so apart from rounding the entry is 15.48682 + n *
        // 0.0072991587, ending near 135.07. Shortening the formula could change the last bits.
        pitchTableStorage[i] = 69.0f + 12.0f * std::log2(q * 0.0022727272f);
    }
}

void buildRateTable() {
    for (std::size_t i = 0; i < rateTableStorage.size(); ++i) {
        const float n = static_cast<float>(i);
        // The square law ends at about 20.03 Hz here and the exponential takes over at about 20.12
        // Hz, doubling roughly every 143 entries to reach 1000 Hz at entry 1000.
        if (i <= 194) {
            rateTableStorage[i] = n * n * 0.00053209026f;
        } else {
            const float s = (n * 0.001f - 1.0f) * 7.0f;
            rateTableStorage[i] = static_cast<float>(1000.0 * std::exp2(static_cast<double>(s)));
        }
    }
}

void buildResponseCurves() {
    for (std::size_t i = 0; i < responseCurve1Storage.size(); ++i) {
        const float u = static_cast<float>(i) * INDEX_TO_UNIT;
        // Both branches give about 0.355 at u = 0.7, so the curve has no visible step; the second
        // climbs to about 0.8.
        if (i <= 11468) {
            responseCurve1Storage[i] = std::sqrt(u * 0.5f) * 0.6f;
        } else {
            const float t = u - 0.67f;
            responseCurve1Storage[i] = (0.43907f + t * t * 5.15087f) * 0.8f;
        }
    }
    // Equals d16 at n = 0, where the cube root vanishes.
    responseCurve2Storage[0] = 1.4691124e-23f;
    for (std::size_t i = 1; i < responseCurve2Storage.size(); ++i) {
        const float n = static_cast<float>(i);
        const float d = n * INDEX_TO_UNIT - 0.03740597f;
        const float d2 = d * d;
        const float d4 = d2 * d2;
        const float d8 = d4 * d4;
        const float d16 = d8 * d8;
        // The sixteenth power is negligible for small n and matters only near the top, where the
        // last entry is about 0.543 + 0.457, just under 1.
        responseCurve2Storage[i] = d16 + std::cbrt(n * 4.272461e-05f) * 0.51428574f;
    }
}

// After the response curves.
void buildFmDepthWords() {
    for (std::size_t i = 0; i < fmDepthWordStorage.size(); ++i) {
        // With the curve still zero each word would come out as 65535; once it is filled they fall
        // from 65535 to 105.
        const float x = 1.0f - responseCurve1Storage[i];
        const float word = x * x * x * x * 65535.0f;
        fmDepthWordStorage[i] =
            word > 0.0f ? static_cast<std::uint16_t>(std::min(word, 65535.0f)) : 0;
    }
}

void buildLogCodeTable() {
    // Zero has no finite logarithm, so it is pinned to the largest code.
    logCodeTableStorage[0] = 65535;
    logCodeTableStorage[1] = 31564;
    for (std::size_t i = 2; i < logCodeTableStorage.size(); ++i) {
        const float code = -6553.5f * std::log10(static_cast<float>(i) * 1.5259022e-05f);
        // At full scale the logarithm is 0, and rounding could push the code below it; a negative
        // float must not reach the unsigned conversion.
        logCodeTableStorage[i] = code > 0.0f ? static_cast<std::uint16_t>(code) : 0;
    }
}

void buildModMapCurves() {
    modMapExpCurveStorage[0] = -0.36787945f;
    for (std::size_t i = 1; i < modMapExpCurveStorage.size(); ++i) {
        const float n = static_cast<float>(i);
        // The factor is 1 / (e - 1), which scales the top entry to 1; the bottom one is only about
        // -0.368, so the curve is not symmetric.
        modMapExpCurveStorage[i] = (std::exp(n * MOD_MAP_STEP - 1.0f) - 1.0f) * 0.5819767f;
    }
    for (std::size_t i = 0; i < modMapLogCurveStorage.size(); ++i) {
        const float y = static_cast<float>(i) * MOD_MAP_STEP;
        // Splitting after 8191 keeps both radicands positive. The curve steps there from about
        // -0.008 to 0.008, so no entry is exactly 0.
        modMapLogCurveStorage[i] = i <= 8191 ? -std::sqrt(1.0f - y) : std::sqrt(y - 1.0f);
    }
}

void buildGlideCurve() {
    for (std::size_t i = 0; i < glideCurveStorage.size(); ++i) {
        const float g = static_cast<float>(i) * 0.001f;
        // The cube reaches about 0.994 at entry 499 and the line starts at 1 at entry 500, rising
        // to about 9.98 at the last entry.
        if (i < 500) {
            const float twice = g + g;
            glideCurveStorage[i] = twice * twice * twice;
        } else {
            glideCurveStorage[i] = 1.0f + (g - 0.5f) * 18.0f;
        }
    }
}

// Clamps v to 0..1; NaN becomes 0 so the index conversion below stays defined.
float unitClamp(float v) {
    if (!(v > 0.0f)) return 0.0f;
    return v > 1.0f ? 1.0f : v;
}

}  // namespace

void buildLookupTables() {
    buildPitchTable();
    buildRateTable();
    buildResponseCurves();
    buildFmDepthWords();
    buildLogCodeTable();
    buildModMapCurves();
    buildGlideCurve();
}

std::size_t glideCurveIndex(float v) {
    return static_cast<std::size_t>(static_cast<int>(unitClamp(v) * 999.0f));
}

std::size_t modMapCurveIndex(float a) {
    if (std::isnan(a)) a = 0.0f;
    a = std::clamp(a, -1.0f, 1.0f);
    // Maps -1 to 0, 0 to 8191 and 1 to 16383; the fraction is cut off, so 0.5 gives 12287.
    const auto index = static_cast<unsigned>(8191.5f + a * 8191.5f);
    return std::min<std::size_t>(index, CONTROL_TABLE_SIZE - 1);
}

float modMapShape(std::span<const float, CONTROL_TABLE_SIZE> curve, float a, float amount) {
    // Only the index is clamped; the straight part uses a as given, so amount 0 returns an a of 2
    // unchanged.
    return (1.0f - amount) * a + amount * curve[modMapCurveIndex(a)];
}

float ratePositionForHz(float hz) {
    if (!(hz >= 0.0f)) return 0.0f;
    if (hz >= RATE_TABLE_LAST) return RATE_TABLE_LAST;
    // Every entry is at most its own index, so the first entry above hz is never below trunc(hz).
    for (auto j = static_cast<std::size_t>(hz); j < RATE_TABLE_SIZE; ++j) {
        if (hz < rateTable[j]) {
            if (j == 0) return 0.0f;
            const float below = rateTable[j - 1];
            // For 0.01 Hz the scan stops at entry 5 (0.0133) with entry 4 (0.0085) below it,
            // giving about 4.31.
            return (hz - below) / (rateTable[j] - below) + static_cast<float>(j - 1);
        }
    }
    // Reached only while the table is unfilled: afterwards its last entry lies above any rate that
    // gets this far.
    return RATE_TABLE_LAST;
}
