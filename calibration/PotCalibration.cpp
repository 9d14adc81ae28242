/*
 * Gives access to the end and centre points of the pots in both panel maps. One path hands out the
 * addresses of the pots' own fields; the other overwrites the low or high field with the present
 * reading. Neither keeps a copy, so the pots must outlive the addresses handed out.
 */
#include "calibration/PotCalibration.h"

#include <algorithm>
#include <cstdint>

#include "elements/PanelState.h"

namespace calibration {
namespace {

template <class Map>
void addPots(std::map<int, PotCalibrationRef>& out, const Map& pots) {
    for (const auto& [input, pot] : pots)
        out[input] = {&pot->calLow_, &pot->calCentre_, &pot->calHigh_};
}

template <class Knob>
float currentPosition(const Knob& knob) {
    // A full scale of zero would divide by zero, so it counts as position 0; otherwise a reading
    // of 512 out of 1024 gives 0.5.
    if (knob.range_.fullScale == 0) return 0.0f;
    return static_cast<float>(knob.reading(knob.range_)) /
           static_cast<float>(knob.range_.fullScale);
}

template <class Map>
void capture(const Map& pots, PotPoint point) {
    for (const auto& [input, pot] : pots) {
        const float position = currentPosition(*pot);
        (point == PotPoint::Min ? pot->calLow_ : pot->calHigh_) = position;
    }
}

}  // namespace

PanelCalibration panelCalibration(PanelState& panel) {
    PanelCalibration cal;
    addPots(cal.global, panel.globalPotMap_);
    addPots(cal.timbral, panel.timbrePotMap_);
    return cal;
}

void capturePotPoint(PanelState& panel, PotPoint point) {
    capture(panel.globalPotMap_, point);
    capture(panel.timbrePotMap_, point);
}

}  // namespace calibration
