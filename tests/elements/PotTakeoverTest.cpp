// Pot movements on panel knobs: calibration, centre detent, the three takeover modes, SHIFT
// offsets.
#include <bit>
#include <cmath>
#include <cstdint>
#include <iterator>

#include "ElementFixture.h"
#include "elements/GlobalKnob.h"
#include "elements/Knob.h"
#include "elements/PotTakeover.h"

namespace {

// The detent spans 0.1 in total, so it covers 0.45 to 0.55 around the centre.
KnobRange detentRange() {
    KnobRange r;
    r.centreDetent = 1;
    r.detentWidth = 0.1f;
    return r;
}

class PotTakeoverTest : public ElementTest {
  protected:
    // Recalls value into timbre A of a fresh knob through slot 0.
    void recall(PanelKnob& knob, float value) {
        knob.slotValues_[0] = {value, value};
        // The recall also rearms the takeover of timbre A, so the following pot movements start
        // out not picked up.
        knob.recallSlot(0, TIMBRE_A);
    }
    // Plays one pot movement in the order the knob needs: the takeover turns the pot position into
    // a value, then that value is applied together with the raw position. Returns the resulting
    // live value of timbre A.
    float move(PanelKnob& knob, float position, int mode) {
        const float v = knob.takeoverPosition(TIMBRE_A, position, mode);
        knob.applyPotValue(TIMBRE_A, v, position);
        return knob.valueA_;
    }
};

// The low, centre and high readings map to 0, 0.5 and 1, with each half scaled separately. A
// reversed pot simply has its low reading above its high one.
TEST_F(PotTakeoverTest, CalibratedPositionOfNormalAndReversedPots) {
    PanelKnob knob(nullptr, 0, KnobRange{});
    attach(knob);
    EXPECT_FLOAT_EQ(knob.centredPosition(0.5f), 0.5f);
    EXPECT_EQ(knob.centredPosition(0.0f), 0.0f);
    EXPECT_EQ(knob.centredPosition(0.96685588f), 1.0f);
    EXPECT_EQ(knob.centredPosition(0.0005f), 0.0f);  // inside the dead band

    knob.calLow_ = 0.9f;
    knob.calCentre_ = 0.5f;
    knob.calHigh_ = 0.1f;
    EXPECT_EQ(knob.centredPosition(0.9f), 0.0f);
    EXPECT_EQ(knob.centredPosition(0.1f), 1.0f);
    EXPECT_FLOAT_EQ(knob.centredPosition(0.5f), 0.5f);
    // 0.3 lies halfway between the centre reading 0.5 and the high reading 0.1, hence 0.75.
    EXPECT_NEAR(knob.centredPosition(0.3f), 0.75f, 0.01f);
}

// Uses calibrations in which one or both halves have no width or almost none, where plain scaling
// would divide by zero or by a tiny number.
TEST_F(PotTakeoverTest, DegenerateCalibrationNeverGivesNaN) {
    PanelKnob knob(nullptr, 0, KnobRange{});
    attach(knob);
    const float cals[][3] = {{0.5f, 0.5f, 0.5f}, {0.0f, 0.0f, 1.0f}, {0.2f, 0.999f, 1.0f}};
    for (const auto& cal : cals) {
        knob.calLow_ = cal[0];
        knob.calCentre_ = cal[1];
        knob.calHigh_ = cal[2];
        // 0.125 is exact in binary, so the loop really reaches 1.0.
        for (float r = 0.0f; r <= 1.0f; r += 0.125f) {
            const float p = knob.centredPosition(r);
            // Comparisons with NaN are false, so this range check rejects NaN as well.
            EXPECT_TRUE(p >= 0.0f && p <= 1.0f) << r << " gives " << p;
        }
    }
}

// The four-reading calibration gives the scalar one's bits on every lane: both directions, the
// dead band, the centre itself, degenerate and NaN calibrations, readings past both ends.
TEST(CalibratedPositionLanes, MatchesTheScalarBitForBit) {
    const float nan = std::nanf("");
    // Each row holds low, centre, high and dead band, in the order both functions take them after
    // the reading.
    const float cals[][4] = {{0.0f, 0.5f, 0.96685588f, 0.001f}, {0.9f, 0.5f, 0.1f, 0.001f},
                             {0.5f, 0.5f, 0.5f, 0.001f},        {0.0f, 0.0f, 1.0f, 0.0f},
                             {0.2f, 0.999f, 1.0f, 0.001f},      {0.3f, 0.3f, 0.1f, 0.0f},
                             {0.1f, nan, 0.9f, 0.001f},         {nan, 0.5f, 0.9f, 0.001f},
                             {0.05f, 0.52f, 0.95f, 0.2f}};
    const float readings[] = {0.0f,   0.0005f, 0.001f, 0.1f,  0.3f,        0.49999997f, 0.5f,
                              0.501f, 0.52f,   0.75f,  0.95f, 0.96685588f, 0.999f,      1.0f};
    for (const auto& cal : cals) {
        // The window advances by one reading at a time, so readings away from the ends of the list
        // pass through every lane with different neighbours.
        for (std::size_t first = 0; first + Orvo::LANES <= std::size(readings); ++first) {
            Orvo::FloatLanes r;
            for (int k = 0; k < Orvo::LANES; ++k) r[k] = readings[first + k];
            const Orvo::FloatLanes p = calibratedPositionLanes(r, cal[0], cal[1], cal[2], cal[3]);
            for (int k = 0; k < Orvo::LANES; ++k) {
                const float want = calibratedPosition(r[k], cal[0], cal[1], cal[2], cal[3]);
                // Compares bit patterns because NaN never equals itself, and because 0.0 and -0.0
                // compare equal as floats.
                EXPECT_EQ(std::bit_cast<std::uint32_t>(p[k]), std::bit_cast<std::uint32_t>(want))
                    << r[k] << " on " << cal[0] << " " << cal[1] << " " << cal[2];
            }
        }
    }
}

// Positions from 0.45 to 0.55 give exactly 0.5, and each side is stretched to fill its half. For
// example 0.2 / 0.45 * 0.5 = 0.2222, and 0.5 + (0.8 - 0.55) / 0.45 * 0.5 = 0.7778.
TEST_F(PotTakeoverTest, CentreDetentMapping) {
    EXPECT_EQ(centreDetentPosition(0.5f, 0.1f), 0.5f);
    EXPECT_EQ(centreDetentPosition(0.47f, 0.1f), 0.5f);
    EXPECT_EQ(centreDetentPosition(0.55f, 0.1f), 0.5f);
    EXPECT_NEAR(centreDetentPosition(0.2f, 0.1f), 0.2222f, 1e-4f);
    EXPECT_NEAR(centreDetentPosition(0.8f, 0.1f), 0.7778f, 1e-4f);
    EXPECT_EQ(centreDetentPosition(0.0f, 0.1f), 0.0f);
    EXPECT_FLOAT_EQ(centreDetentPosition(1.0f, 0.1f), 1.0f);
}

// The first movement after a recall shows from which side the pot approaches. The value then holds
// until the pot reaches or passes it, and from there it follows the pot directly.
TEST_F(PotTakeoverTest, PassThroughHoldsUntilThePotCrossesTheRecalledValue) {
    PanelKnob knob(nullptr, 0, KnobRange{});
    attach(knob);
    recall(knob, 0.7f);
    for (float p : {0.2f, 0.4f, 0.69f}) EXPECT_FLOAT_EQ(move(knob, p, KNOB_MODE_PASS_THRU), 0.7f);
    EXPECT_FLOAT_EQ(move(knob, 0.71f, KNOB_MODE_PASS_THRU), 0.71f);
    EXPECT_FLOAT_EQ(move(knob, 0.3f, KNOB_MODE_PASS_THRU), 0.3f);

    // Started above: moving down picks up at the value.
    recall(knob, 0.4f);
    EXPECT_FLOAT_EQ(move(knob, 0.9f, KNOB_MODE_PASS_THRU), 0.4f);
    // Reaching the value exactly counts as a pickup. The result is 0.4 either way, so only the
    // flag checked next can tell.
    EXPECT_FLOAT_EQ(move(knob, 0.4f, KNOB_MODE_PASS_THRU), 0.4f);
    EXPECT_EQ(knob.takeoverA_.pickedUp, 1);
}

// With the start at 0.4 and the value at 0.8, moving down scales towards 0: 0.8 * 0.2 / 0.4 = 0.4.
// Moving up scales the rest towards 1: 0.8 + 0.2 * (0.7 - 0.4) / (1 - 0.4) = 0.9.
TEST_F(PotTakeoverTest, RelativeScalesAroundTheStartUntilAnEndIsReached) {
    PanelKnob knob(nullptr, 0, KnobRange{});
    attach(knob);
    recall(knob, 0.8f);
    EXPECT_FLOAT_EQ(move(knob, 0.4f, KNOB_MODE_RELATIVE), 0.8f);  // sets the start
    EXPECT_FLOAT_EQ(move(knob, 0.2f, KNOB_MODE_RELATIVE), 0.4f);
    EXPECT_FLOAT_EQ(move(knob, 0.7f, KNOB_MODE_RELATIVE), 0.9f);
    EXPECT_EQ(knob.takeoverA_.pickedUp, 0);
    // Scaling would give about 0.99998 here. Getting the pot's own position shows that being this
    // close to the end already picks up.
    EXPECT_FLOAT_EQ(move(knob, 0.99995f, KNOB_MODE_RELATIVE), 0.99995f);
    EXPECT_EQ(knob.takeoverA_.pickedUp, 1);
    // Once picked up, the pot is followed directly. Scaling would still have given 0.6.
    EXPECT_FLOAT_EQ(move(knob, 0.3f, KNOB_MODE_RELATIVE), 0.3f);
}

// A start at 0 leaves no travel below it and a start at 1 leaves none above it, so the scaling for
// that side would divide by zero.
TEST_F(PotTakeoverTest, RelativeWithAStartAtAnEndGivesNoNaN) {
    for (float start : {0.0f, 1.0f}) {
        SoftTakeover t;
        t.rearm(0.6f);
        t.startPosition = start;
        t.startSet = 1;
        for (float p : {0.0f, 0.5f, 1.0f}) {
            const float v = t.step(KNOB_MODE_RELATIVE, p);
            EXPECT_FALSE(std::isnan(v)) << start << " " << p;
            EXPECT_TRUE(v >= 0.0f && v <= 1.0f);
        }
        if (start == 0.0f) {
            SoftTakeover atStart;
            atStart.rearm(0.6f);
            // Here the first reading itself sets the start at 0, and the recalled value must hold.
            EXPECT_FLOAT_EQ(atStart.step(KNOB_MODE_RELATIVE, 0.0f), 0.6f);
        }
    }
}

// In absolute mode the first movement already jumps to the pot and picks up. The detent acts from
// the second movement on, so the same position 0.52 then gives 0.5.
TEST_F(PotTakeoverTest, AbsoluteJumpsAndTheDetentAppliesOncePickedUp) {
    PanelKnob knob(nullptr, 0, detentRange());
    attach(knob);
    recall(knob, 0.1f);
    EXPECT_FLOAT_EQ(move(knob, 0.52f, KNOB_MODE_ABSOLUTE), 0.52f);  // no detent before pickup
    EXPECT_EQ(move(knob, 0.52f, KNOB_MODE_ABSOLUTE), 0.5f);
    // The panel position keeps where the pot really is, not the value after the detent.
    EXPECT_FLOAT_EQ(knob.panelPositionA_, 0.52f);
    EXPECT_EQ(knob.takeoverB_.startSet, 0);  // timbre A's record only
}

// When both timbres are edited, timbre B's record decides the takeover, while value and panel
// position are written to both.
TEST_F(PotTakeoverTest, EditTimbreSelectsTheTakeoverRecordAndTheTargets) {
    PanelKnob knob(nullptr, 0, KnobRange{});
    attach(knob);
    const float v = knob.takeoverPosition(TIMBRE_BOTH, 0.3f, KNOB_MODE_ABSOLUTE);
    EXPECT_EQ(knob.takeoverB_.startSet, 1);
    EXPECT_EQ(knob.takeoverA_.startSet, 0);
    knob.applyPotValue(TIMBRE_BOTH, v, 0.3f);
    EXPECT_EQ(knob.valueA_, 0.3f);
    EXPECT_EQ(knob.valueB_, 0.3f);
    EXPECT_EQ(knob.panelPositionA_, 0.3f);
    EXPECT_EQ(knob.panelPositionB_, 0.3f);
    // Writing two timbres in one movement still notifies once.
    EXPECT_EQ(notifications(), 1u);

    knob.applyPotValue(TIMBRE_NONE, 0.9f, 0.9f);  // only clears the flags
    EXPECT_EQ(knob.changedTimbres(), TIMBRE_NONE);
    EXPECT_EQ(knob.valueA_, 0.3f);
    EXPECT_EQ(knob.panelPositionA_, 0.3f);
}

// The offset is added on top of the stored value, which stays as it was. At 0.75 the pot asks for
// +0.05, which brings timbre B from 0.95 exactly to 1.
TEST_F(PotTakeoverTest, ShiftOffsetsKeepValuePlusOffsetInsideTheUnitRange) {
    PanelKnob knob(nullptr, 0, KnobRange{});
    attach(knob);
    knob.valueA_ = 0.5f;
    knob.valueB_ = 0.95f;
    knob.applyPotOffset(TIMBRE_BOTH, 0.75f);
    EXPECT_FLOAT_EQ(knob.offsetA_, 0.05f);
    EXPECT_FLOAT_EQ(knob.offsetB_, 0.05f);
    knob.applyPotOffset(TIMBRE_B, 1.0f);
    // Turning further cannot push the sum past 1, so the offset of timbre B is limited to 0.05.
    EXPECT_FLOAT_EQ(knob.getTimbreValue(TIMBRE_B), 1.0f);
    EXPECT_EQ(knob.valueB_, 0.95f);
    knob.valueA_ = 0.02f;
    knob.applyPotOffset(TIMBRE_A, 0.0f);
    EXPECT_FLOAT_EQ(knob.getTimbreValue(TIMBRE_A), 0.0f);
    EXPECT_EQ(knob.panelPositionA_, 0.0f);
    // One for each applyPotOffset call. The direct writes to valueA_ and valueB_ do not notify.
    EXPECT_EQ(notifications(), 3u);

    GlobalPanelKnob global(nullptr, 0, KnobRange{});
    attach(global);
    global.value_ = 0.98f;
    // Only 0.02 of room is left above 0.98, so the offset is cut to that.
    global.applyPotOffset(1.0f);
    EXPECT_FLOAT_EQ(global.getValue(), 1.0f);
    EXPECT_TRUE(global.isChanged());
}

// The pot at 0.2 is still below the recalled 0.7, so the value holds while the panel position
// follows the pot. The movement notifies even though the value stays the same.
TEST_F(PotTakeoverTest, GlobalPotMovement) {
    GlobalPanelKnob knob(nullptr, 0, KnobRange{});
    attach(knob);
    knob.slotValues_[0] = 0.7f;
    knob.recallSlot(0);
    clearNotifications();
    const float v = knob.takeoverPosition(0.2f, KNOB_MODE_PASS_THRU);
    knob.applyPotValue(v, 0.2f);
    EXPECT_FLOAT_EQ(knob.value_, 0.7f);
    EXPECT_EQ(knob.panelPosition_, 0.2f);
    EXPECT_EQ(notifications(), 1u);
    // Output levels never take over.
    EXPECT_EQ(knob.takeoverPosition(0.25f, KNOB_MODE_PASS_THRU, false), 0.25f);
}

}  // namespace
