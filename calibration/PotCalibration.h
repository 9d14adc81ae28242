// The pot calibration points as the calibration file sees them, and the factory capture of a
// calibration point from every pot's current reading.
#pragma once

#include "calibration/CalFile.h"

class PanelState;

namespace calibration {

enum class PotPoint { Min, Mid, Max };

// Every front-panel pot of both pot maps, by its analogue-value index.
PanelCalibration panelCalibration(PanelState& panel);

// Every pot of both maps takes its current filtered position as the chosen point.
void capturePotPoint(PanelState& panel, PotPoint point);

}  // namespace calibration
