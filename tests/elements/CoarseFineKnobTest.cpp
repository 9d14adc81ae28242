// Coarse grid stepping, fine editing under SHIFT and the centre detent of the amount knobs.
#include "ElementFixture.h"
#include "elements/CoarseFineKnob.h"

namespace {

KnobRange amountRange(bool detent) {
    KnobRange r;
    r.min = -1.0f;
    r.max = 1.0f;
    r.centreDetent = detent ? 1 : 0;
    r.detentWidth = 0.005f;
    return r;
}

class CoarseFineKnobTest : public ElementTest {
  protected:
    // The last argument is a current value of 0, yet the tests continue from the value set before:
    // this knob steps from its own edit state.
    void steps(VirtualCoarseFineKnob& knob, int count, float delta) {
        for (int i = 0; i < count; ++i) knob.incrementTimbre(TIMBRE_A, delta, 0.0f);
    }
};

TEST_F(CoarseFineKnobTest, CentreStaysInsideTheDetentUntilTheAccumulatorLeavesIt) {
    VirtualCoarseFineKnob knob(nullptr, amountRange(true), 1, identityConversion);
    attach(knob);
    knob.setTimbreValue(TIMBRE_A, 0.5f);
    // Without a detent, 200 steps would be three grid points. They are accumulated rather than
    // lost, which is why 100 more get out.
    steps(knob, 200, 1.0f);
    EXPECT_EQ(knob.valueA_, 0.5f);
    EXPECT_EQ(knob.editA_.inDetent, 1);
    steps(knob, 100, 1.0f);
    EXPECT_GT(knob.valueA_, 0.5f);
    EXPECT_EQ(knob.editA_.inDetent, 0);
}

TEST_F(CoarseFineKnobTest, CoarseStepsMoveOneGridPointPerSixtyFourSteps) {
    VirtualCoarseFineKnob knob(nullptr, amountRange(false), 1, identityConversion);
    attach(knob);
    EXPECT_FLOAT_EQ(knob.fineUnit_, 0.005f);
    knob.setTimbreValue(TIMBRE_A, 0.2f);
    steps(knob, 32, 1.0f);
    EXPECT_NEAR(knob.valueA_, 0.2f, 1e-6f);
    // 32 + 40 = 72 steps pass the 64 needed for one grid point of 0.005; turning back by 72 undoes
    // it.
    steps(knob, 40, 1.0f);
    EXPECT_NEAR(knob.valueA_, 0.205f, 1e-6f);
    steps(knob, 72, -1.0f);
    EXPECT_NEAR(knob.valueA_, 0.2f, 1e-6f);
}

TEST_F(CoarseFineKnobTest, FineModeUnderShiftAndSnapBackToTheGrid) {
    VirtualCoarseFineKnob knob(nullptr, amountRange(false), 1, identityConversion);
    attach(knob);
    knob.setTimbreValue(TIMBRE_A, 0.2f);
    panel_->shiftButton.state_ = 1;
    // A fine step of 0.01 moves a quarter of fineUnit_: 0.005 / 4 = 0.00125.
    steps(knob, 1, 0.01f);
    EXPECT_NEAR(knob.valueA_, 0.20125f, 1e-6f);
    panel_->shiftButton.state_ = 0;
    steps(knob, 1, 1.0f);  // off the grid: snaps up to the next grid point
    EXPECT_NEAR(knob.valueA_, 0.205f, 1e-6f);
    EXPECT_EQ(knob.editA_.fine, 0.0f);
}

TEST_F(CoarseFineKnobTest, FineStepsUpNeverLowerTheValue) {
    VirtualCoarseFineKnob knob(nullptr, amountRange(false), 1, identityConversion);
    attach(knob);
    knob.setTimbreValue(TIMBRE_A, 0.3f);
    panel_->shiftButton.state_ = 1;
    float previous = knob.valueA_;
    // Twenty steps of 0.00125 cross five grid points; a missing carry from fine to coarse would
    // show as a drop.
    for (int i = 0; i < 20; ++i) {
        steps(knob, 1, 0.01f);
        EXPECT_GT(knob.valueA_, previous) << "step " << i;
        previous = knob.valueA_;
    }
    EXPECT_NEAR(knob.valueA_, 0.325f, 1e-5f);
}

TEST_F(CoarseFineKnobTest, ValuesStayInsideTheUnitRange) {
    VirtualCoarseFineKnob knob(nullptr, amountRange(false), 2, identityConversion);
    attach(knob);
    knob.setTimbreValue(TIMBRE_A, 0.999f);
    steps(knob, 500, 1.0f);
    EXPECT_LE(knob.valueA_, 1.0f);
    panel_->shiftButton.state_ = 1;
    steps(knob, 50, -1.0f);
    EXPECT_GE(knob.valueA_, 0.0f);
}

TEST_F(CoarseFineKnobTest, LinkedStepCopiesTheDisplayTimbresStateAndNotifiesTwice) {
    VirtualCoarseFineKnob knob(nullptr, amountRange(false), 1, identityConversion);
    attach(knob);
    knob.setTimbreValue(TIMBRE_A, 0.3f);
    knob.setTimbreValue(TIMBRE_B, 0.8f);
    // The two setters above have already notified.
    clearNotifications();
    panel_->linkedEdit_ = true;
    panel_->shiftButton.state_ = 1;
    knob.increment(0.01f);
    EXPECT_NEAR(knob.valueA_, 0.30125f, 1e-6f);
    // Exact equality: B takes over A's result and its own 0.8 is lost.
    EXPECT_EQ(knob.valueA_, knob.valueB_);
    EXPECT_EQ(notifications(), 2u);
}

TEST_F(CoarseFineKnobTest, RecallSplitsTheRecalledValue) {
    VirtualCoarseFineKnob knob(nullptr, amountRange(false), 1, identityConversion);
    attach(knob);
    knob.slotValues_[4] = {0.5f, -0.5f};  // display units
    knob.recallSlot(4, TIMBRE_BOTH);
    // Display 0.5 on -1..1 is (0.5 + 1) / 2 = 0.75 stored; -0.5 becomes 0.25, split into coarse
    // and fine parts.
    EXPECT_FLOAT_EQ(knob.valueA_, 0.75f);
    EXPECT_FLOAT_EQ(knob.editA_.value, 0.75f);
    EXPECT_NEAR(knob.editB_.coarse + knob.editB_.fine, 0.25f, 1e-6f);
}

}  // namespace
