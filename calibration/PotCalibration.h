// The pot calibration points as the calibration file sees them, and the capture of an end
// point from every pot's current reading (the centres are PanelState::calibratePotCentres).
#pragma once

#include "calibration/CalFile.h"

class PanelState;

namespace calibration {

enum class PotPoint { Min, Max };

// Every front-panel pot of both pot maps, by its analogue-value index.
PanelCalibration panelCalibration(PanelState& panel);

// Every pot of both maps takes its current filtered position as the chosen end point.
void capturePotPoint(PanelState& panel, PotPoint point);

}  // namespace calibration
