/*
 * Fills the tuning table with equal-tempered targets, 440 Hz at note 69, the same for every voice
 * and oscillator.
 */
#include "contracts/TuningData.h"

#include <cmath>

void buildDefaultTuningTable(TuningData& data) {
    for (std::size_t i = 0; i < TUNING_POINTS; ++i) {
        const float note = static_cast<float>(TUNING_FIRST_NOTE + static_cast<int>(i));
        const float hz = 440.0f * std::exp2((note - 69.0f) / 12.0f);
        data.oscTargetHz[i] = hz;
        data.modTargetHz[i] = hz;
        for (auto& voice : data.points) {
            // Zeroes the measured frequency and control value, discarding earlier tuning results.
            for (auto& oscillator : voice) oscillator[i] = TuningPoint{note, hz, 0.0f, 0.0f};
        }
    }
}
