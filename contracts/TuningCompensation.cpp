// Temperature compensation of the oscillator pitches from the quick-tune points.
#include <algorithm>
#include <cmath>

#include "contracts/TuningData.h"

namespace {

// 12 / ln 2: semitones per natural-log unit of a frequency ratio.
constexpr float SEMITONES_PER_LN = 17.31234f;

// Both limits are needed: quickTuneCount alone does not keep an index inside the array.
bool validPoint(const TuningData& d, std::int32_t i) {
    return i >= 0 && i < d.quickTuneCount && i < static_cast<std::int32_t>(QUICK_TUNE_CAPACITY);
}

}  // namespace

// Puts the pass into its idle state first, so the early return below leaves no bracket from an
// earlier temperature in use.
void setTuningTemperature(TuningCompensation& c, const TuningData& data, float celsius) {
    c.lowerIndex = -1;
    c.upperIndex = -1;
    c.nextVoice = ENGINE_VOICES;
    const std::int32_t n =
        std::min<std::int32_t>(data.quickTuneCount, static_cast<std::int32_t>(QUICK_TUNE_CAPACITY));
    float bestLower = -100.0f;
    float bestUpper = 100.0f;
    std::int32_t lower = -1;
    std::int32_t upper = -1;
    for (std::int32_t i = 0; i < n; ++i) {
        // Negative or zero means the point is at or below the temperature, so an exact match
        // counts as lower. With points at 30, 35 and 40 degrees and 36 asked for, the differences
        // are -6, -1 and 4, which picks 35 and 40.
        const float e = data.quickTunePoints[static_cast<std::size_t>(i)][0] - celsius;
        if (e <= 0.0f) {
            if (e > bestLower) {
                bestLower = e;
                lower = i;
            }
        } else if (e < bestUpper) {
            bestUpper = e;
            upper = i;
        }
    }
    if (lower < 0 && upper < 0) return;
    if (lower < 0) {
        c.lowerIndex = c.upperIndex = upper;
        // With both indices equal the weight cancels out, so the single nearest point is used as
        // it is, without extrapolation.
        c.weight = 1.0f;
    } else if (upper < 0) {
        c.lowerIndex = c.upperIndex = lower;
        c.weight = 0.0f;
    } else {
        c.lowerIndex = lower;
        c.upperIndex = upper;
        const float tLower = data.quickTunePoints[static_cast<std::size_t>(lower)][0];
        const float tUpper = data.quickTunePoints[static_cast<std::size_t>(upper)][0];
        // The divisor is above zero because tLower <= celsius < tUpper; 36 between 35 and 40 gives
        // 0.2.
        c.weight = (celsius - tLower) / (tUpper - tLower);
    }
    c.nextVoice = 0;
}

void updateTuningOffsets(TuningCompensation& c, const TuningData& data, TuningOffsets& offsets) {
    const std::int32_t v = c.nextVoice;
    if (v < 0 || v >= ENGINE_VOICES) return;
    // Moves on before the checks, so a voice whose points are invalid is skipped and the pass
    // still ends after the last voice.
    c.nextVoice = v + 1;
    if (!validPoint(data, c.lowerIndex) || !validPoint(data, c.upperIndex) ||
        !validPoint(data, data.referenceIndex))
        return;
    const QuickTunePoint& lower = data.quickTunePoints[static_cast<std::size_t>(c.lowerIndex)];
    const QuickTunePoint& upper = data.quickTunePoints[static_cast<std::size_t>(c.upperIndex)];
    const QuickTunePoint& reference =
        data.quickTunePoints[static_cast<std::size_t>(data.referenceIndex)];
    for (std::size_t k = 0; k < TUNED_OSCILLATORS; ++k) {
        // Voice 2, oscillator 1 gives 1 + 6 + 1 = 8; the last voice and oscillator give 24, the
        // end of the point.
        const std::size_t i = 1 + TUNED_OSCILLATORS * static_cast<std::size_t>(v) + k;
        const float interpolated = (1.0f - c.weight) * lower[i] + c.weight * upper[i];
        const float ratio = reference[i] / interpolated;
        // A point never measured (0 Hz) would give an infinite offset: keep the last one.
        if (!(ratio > 0.0f) || !std::isfinite(ratio)) continue;
        // Positive when the oscillator runs below its reference: 435 Hz against 440 Hz gives about
        // +0.2 semitones.
        offsets[static_cast<std::size_t>(v)][k] = SEMITONES_PER_LN * std::log(ratio);
    }
}
