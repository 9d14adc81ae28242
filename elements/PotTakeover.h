// Pot position mapping shared by panel knobs: calibration, centre detent, soft takeover, offsets.
#pragma once

#include <cstdint>

#include "dsp/Lanes.h"
#include "elements/ElementTypes.h"
#include "elements/RelaxedWord.h"

// Takeover state of one pot after a patch recall. The panel pass (engine thread) steps it; a
// recall or the end of a quick assignment on the UI thread re-arms it.
struct SoftTakeover {
    RelaxedWord<float> output{0.0f};
    RelaxedWord<float> startPosition{0.0f};
    RelaxedWord<float> target{0.0f};
    RelaxedWord<std::uint8_t> startSet{0};
    RelaxedWord<std::uint8_t> pickedUp{0};
    RelaxedWord<std::uint8_t> awayFromEnds{0};

    // knobMode 0 absolute, 1 relative, 2 pass through; the result is also kept in output.
    float step(int knobMode, float p);
    // A recall: the pot must take the recalled value over again.
    void rearm(float recalled);
};

inline constexpr int KNOB_MODE_ABSOLUTE = 0;
inline constexpr int KNOB_MODE_RELATIVE = 1;
inline constexpr int KNOB_MODE_PASS_THRU = 2;

// Calibrated 0..1 position of a reading r (0..1); works for reversed pots too.
float calibratedPosition(float r, float calLow, float calCentre, float calHigh, float deadBand);

// calibratedPosition of four readings at once, the same bits on each lane.
Orvo::FloatLanes calibratedPositionLanes(Orvo::FloatLanes r, float calLow, float calCentre,
                                         float calHigh, float deadBand);

// Centre detent of width w: a band around 0.5 reads exactly 0.5, the rest is stretched.
float centreDetentPosition(float p, float width);

// Offset a SHIFT edit may give a value so that value + offset stays within 0..1.
float limitedOffset(float value, float offset);

// What a panel knob and a global panel knob keep of their pot: calibration, the smoothed
// reading and the hysteresis of the pot filter.
struct PanelPotState {
    explicit PanelPotState(const KnobRange& range)
        : rawFilteredPrev_(range.fullScale / 2), rawFiltered_(range.fullScale / 2) {}

    // The filtered reading in 0..fullScale, as the calibration captures take it.
    int reading(const KnobRange& range) const {
        const int shift = range.potFilter.smoothingShift < 31 ? range.potFilter.smoothingShift : 31;
        return static_cast<int>((static_cast<std::uint32_t>(rawFiltered_.load()) >> shift) &
                                static_cast<std::uint32_t>(range.fullScale));
    }

    // The panel-calibration page and the calibration file (pump thread) write them; the panel
    // pass (engine thread) reads them.
    RelaxedWord<float> calLow_{0.0f};
    RelaxedWord<float> calCentre_{0.5f};
    RelaxedWord<float> calHigh_{0.96685588f};
    std::int32_t rawFilteredPrev_;
    // The panel pass (engine thread) writes it; the panel-calibration page reads it.
    RelaxedWord<std::int32_t> rawFiltered_;
    std::uint8_t forceUpdate_ = 0;
    std::int8_t hysteresisCount_ = 0;

    // Calibrated position of a reading already divided by the range's full scale.
    float potPosition(float reading, const KnobRange& range) const {
        return calibratedPosition(reading, calLow_, calCentre_, calHigh_, range.deadBand);
    }
};

// One pot movement through a takeover record: the record arms on the first movement, then
// centre detent and takeover give the value to apply; without takeover (wheels, output
// levels) the position is taken unchanged.
float takeoverStep(SoftTakeover& record, const KnobRange& range, float position, int knobMode,
                   bool takeoverOn);
