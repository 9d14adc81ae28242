// Quick tune on "quicktune-periodic": one new quick-tune point at the present temperature,
// saved with the table, and the temperature compensation retargeted to it.
#include <algorithm>
#include <cmath>

#include "calibration/TuningFile.h"
#include "calibration/V9Tuner.h"
#include "engine/PylonSoundengine.h"

namespace {

// The point a new measurement goes to: the next free one, or with a full table the one
// nearest in temperature that is not the reference (0 when none is within 100 degrees).
std::int32_t quickTuneSlot(TuningData& data, float celsius) {
    const auto capacity = static_cast<std::int32_t>(QUICK_TUNE_CAPACITY);
    data.quickTuneCount = std::clamp(data.quickTuneCount, 0, capacity);
    if (data.quickTuneCount < capacity) return data.quickTuneCount++;
    std::int32_t slot = 0;
    float best = 100.0f;
    for (std::int32_t i = 0; i < data.quickTuneCount; ++i) {
        if (i == data.referenceIndex) continue;
        const float distance =
            std::fabs(data.quickTunePoints[static_cast<std::size_t>(i)][0] - celsius);
        if (distance < best) {
            best = distance;
            slot = i;
        }
    }
    return slot;
}

}  // namespace

void V9Tuner::runQuickTune() {
    status_.store(RUNNING);
    const float celsius = voiceTemperature();
    QuickTunePoint point{};
    measureVoicePeriods(point);
    takeTuningRecords();
    // The engine plays from the table only in normal play, which returns after the save.
    tuning_.quickTunePoints[static_cast<std::size_t>(quickTuneSlot(tuning_, celsius))] = point;
    status_.store(SAVING);
    const bool saved = calibration::writeTuningFile(tuning_);
    setTuningTemperature(engine_.tuningCompensation_, tuning_, celsius);
    if (saved) progress_.store(1.0f);
    finish(saved ? DONE : FAILED);
}
