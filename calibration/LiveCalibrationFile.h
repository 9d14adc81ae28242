// The calibration file as the calibration pages, the factory command and the calibrator save
// it: the engine's calibration record and the panel's pot points, the record copied and filled
// under the calibration lock.
#pragma once

class PanelState;
class PylonSoundengine;

namespace calibration {

// Writes the calibration file; false when it could not be written (the old file stays).
bool saveCalibrationFile(PylonSoundengine& engine, PanelState& panel);
// Reads the calibration file into the engine's record and sends every trim to its DAC.
void reloadCalibrationFile(PylonSoundengine& engine, PanelState& panel);

}  // namespace calibration
