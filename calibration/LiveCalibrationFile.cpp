/*
 * Moves the calibration between the engine's record and its file by way of a private copy, so the
 * calibration lock covers only the memory copies, not the file or DAC access.
 */
#include "calibration/LiveCalibrationFile.h"

#include <memory>
#include <mutex>

#include "calibration/CalFile.h"
#include "calibration/PotCalibration.h"
#include "engine/PylonSoundengine.h"

namespace calibration {

bool saveCalibrationFile(PylonSoundengine& engine, PanelState& panel) {
    // Half a megabyte: on the heap, never on the pump's stack.
    auto copy = std::make_unique<CalibrationData>();
    {
        std::lock_guard<std::mutex> lock(engine.service_.calibrationMutex_);
        *copy = engine.voices_.calibration_;
    }
    return writeCalFile(*copy, panelCalibration(panel));
}

void reloadCalibrationFile(PylonSoundengine& engine, PanelState& panel) {
    // Seeded from the live record, so a field that the read leaves alone goes back unchanged.
    auto copy = std::make_unique<CalibrationData>();
    {
        std::lock_guard<std::mutex> lock(engine.service_.calibrationMutex_);
        *copy = engine.voices_.calibration_;
    }
    readCalFile(*copy, panelCalibration(panel));
    {
        std::lock_guard<std::mutex> lock(engine.service_.calibrationMutex_);
        engine.voices_.calibration_ = *copy;
    }
    writeTrimDacs(*copy);
}

}  // namespace calibration
