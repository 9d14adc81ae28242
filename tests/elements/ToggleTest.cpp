// Per-timbre and global toggles, and the latching SHIFT button.
#include <limits>

#include "ElementFixture.h"
#include "elements/GlobalToggle.h"
#include "elements/Toggle.h"

namespace {

// Checks toggles, which keep an on/off state beside the last float they were given. Input of any
// kind is reduced to a state; the state supplies the text and decides whether a change is marked
// and notified, while the float can move without either. Per-timbre toggles hold A and B
// separately and global ones hold a single pair. The latching button adds timing: it compares the
// panel's period counter at press and release to choose between staying on and switching off.
class ToggleTest : public ElementTest {};

TEST_F(ToggleTest, FloatKeepsTheLastValueStateDecides) {
    VirtualToggle toggle(nullptr, 0, TEXT_OFF, TEXT_ON);
    attach(toggle);
    toggle.stateA_ = 1;
    // 0.7 means on, which A already is, so the float is stored but nothing is marked or notified.
    toggle.setTimbreValue(TIMBRE_A, 0.7f);
    EXPECT_EQ(toggle.getTimbreValue(TIMBRE_A), 0.7f);
    EXPECT_EQ(toggle.changedTimbres(), TIMBRE_NONE);
    EXPECT_EQ(notifications(), 0u);
    EXPECT_STREQ(toggle.timbreValueText(TIMBRE_A), "ON");
    EXPECT_STREQ(toggle.timbreValueText(TIMBRE_B), "OFF");

    // NaN counts as on.
    toggle.setTimbreValue(TIMBRE_B, std::numeric_limits<float>::quiet_NaN());
    EXPECT_EQ(toggle.stateB_, 1);
}

TEST_F(ToggleTest, BothTimbresChangeOnlyWhereTheStateDiffers) {
    VirtualToggle toggle;
    attach(toggle);
    toggle.stateA_ = 1;
    // 0.2 means off. Only A was on, so A alone is marked and notified, yet B still takes the new
    // float.
    toggle.setTimbreValue(TIMBRE_BOTH, 0.2f);
    EXPECT_EQ(toggle.stateA_, 0);
    EXPECT_EQ(toggle.stateB_, 0);
    EXPECT_EQ(toggle.changedTimbres(), TIMBRE_A);
    EXPECT_EQ(notifications(), 1u);
    EXPECT_EQ(toggle.floatB_, 0.2f);

    toggle.setTimbreValue(TIMBRE_NONE, 1.0f);
    EXPECT_EQ(toggle.stateA_, 0);
    EXPECT_EQ(toggle.changedTimbres(), TIMBRE_A);  // -1 does nothing on a toggle
}

TEST_F(ToggleTest, EncoderAndMidiInput) {
    VirtualToggle toggle;
    attach(toggle);
    // The step counts double from the start value in the last argument: 0.0 + 2 x 0.2 = 0.4, still
    // below half and therefore off.
    toggle.incrementTimbre(TIMBRE_A, 0.2f, 0.0f);
    EXPECT_FLOAT_EQ(toggle.floatA_, 0.4f);
    EXPECT_EQ(toggle.stateA_, 0);
    toggle.incrementTimbre(TIMBRE_A, 1.0f, 0.0f);
    EXPECT_EQ(toggle.stateA_, 1);
    // 63 / 127 is 0.496 and 64 / 127 is 0.504, so the switch falls between these two values.
    toggle.setTimbreMidiValue(TIMBRE_B, 63);
    EXPECT_EQ(toggle.stateB_, 0);
    toggle.setTimbreMidiValue(TIMBRE_B, 64);
    EXPECT_EQ(toggle.stateB_, 1);
}

TEST_F(ToggleTest, SwapNotifiesPerTimbreOnlyWhenStatesDiffer) {
    VirtualToggle toggle;
    attach(toggle);
    toggle.stateA_ = 1;
    toggle.floatA_ = 0.9f;
    // The floats are set from the exchanged states, so B ends at 1.0 and not at the 0.9 that A
    // held.
    toggle.swapTimbres();
    EXPECT_EQ(toggle.stateA_, 0);
    EXPECT_EQ(toggle.stateB_, 1);
    EXPECT_EQ(toggle.floatB_, 1.0f);
    EXPECT_EQ(notifications(), 2u);

    // With both states on the swap does nothing at all, and A keeps its 0.6.
    toggle.stateA_ = 1;
    toggle.floatA_ = 0.6f;
    toggle.swapTimbres();
    EXPECT_EQ(notifications(), 2u);
    EXPECT_EQ(toggle.floatA_, 0.6f);
}

TEST_F(ToggleTest, RecallOfEqualStatesRecordsButDoesNotNotify) {
    VirtualToggle toggle(nullptr, 0, TEXT_OFF, TEXT_ON);
    attach(toggle);
    // The slot repeats the current states, A on and B off. The recall therefore changes nothing,
    // but the compare state, the touched flag and the change origin are still written.
    toggle.slotValues_[2] = {1, 0};
    toggle.stateA_ = 1;
    toggle.recallSlot(2, TIMBRE_BOTH);
    EXPECT_EQ(notifications(), 0u);
    EXPECT_EQ(toggle.compareStateA_, 1);
    EXPECT_EQ(toggle.touched_, 1);
    EXPECT_EQ(toggle.changeOrigin_, ORIGIN_RECALL);
    EXPECT_STREQ(toggle.timbreStoredValueText(TIMBRE_A), "ON");

    toggle.slotValues_[3] = {0, 1};
    toggle.recallSlot(3, TIMBRE_BOTH);
    EXPECT_EQ(notifications(), 2u);
    EXPECT_EQ(toggle.floatB_, 1.0f);
    EXPECT_TRUE(toggle.isSlotValueValid(3, TIMBRE_BOTH));
}

TEST_F(ToggleTest, DefaultsAndPanelToggles) {
    VirtualToggle virtualToggle(nullptr, 0, 0, 0, 1);
    attach(virtualToggle);
    virtualToggle.resetTimbreToDefault(TIMBRE_BOTH);
    // A sum of 2 means both timbres took the default state 1.
    EXPECT_EQ(virtualToggle.stateA_ + virtualToggle.stateB_, 2);
    EXPECT_EQ(notifications(), 2u);
    PanelToggle panelToggle;
    attach(panelToggle);
    panelToggle.resetToDefault();
    panelToggle.setTimbreState(TIMBRE_A, 0);  // same state: float untouched
    // The count covers the whole fixture, so the two notifications of virtualToggle are still in
    // it and the panel toggle added none.
    EXPECT_EQ(notifications(), 2u);
}

TEST_F(ToggleTest, GlobalToggleOperations) {
    GlobalVirtualToggle toggle(nullptr, 0, TEXT_OFF, TEXT_ON, 1);
    attach(toggle);
    int stateSeen = -1;
    float floatSeen = -1.0f;
    // Copies both fields at the moment of the call, which exposes the order of writes inside
    // setState: state, notification, float. A callback that needs the new value has to read
    // state_.
    panel_->changedElementCallback_ = [&](BaseElement*) {
        stateSeen = toggle.state_;
        floatSeen = toggle.float_;
    };
    toggle.setState(1);
    EXPECT_EQ(stateSeen, 1);
    EXPECT_EQ(floatSeen, 0.0f);  // the float follows after the notification
    EXPECT_EQ(toggle.float_, 1.0f);
    EXPECT_STREQ(toggle.valueText(), "ON");

    toggle.increment(-1.0f);
    EXPECT_EQ(toggle.state_, 0);
    toggle.applyMidiValue(64);
    EXPECT_EQ(toggle.state_, 1);
    // Switched off first so that the reset to the default state 1 is a visible change.
    toggle.turnOff();
    toggle.resetToDefault();
    EXPECT_EQ(toggle.state_, 1);

    toggle.slotValues_[7] = 0;
    toggle.copySlotValue(7, 8);
    toggle.recallSlot(8);
    EXPECT_EQ(toggle.state_, 0);
    EXPECT_STREQ(toggle.storedValueText(), "OFF");
    EXPECT_EQ(toggle.changeOrigin_, ORIGIN_RECALL);
}

// Drives the panel's own SHIFT button. Time is the panel's period counter, moved by hand, so the
// results do not depend on real time.
class ShiftTest : public ElementTest {
  protected:
    GlobalLatchingPanelToggle& shift() { return panel_->shiftButton; }
    // The counter must move between press and release, since the difference is the length of the
    // hold.
    void pressFor(int periods) {
        shift().setState(1);
        panel_->periodCount_ += periods;
        shift().setState(0);
    }
};

TEST_F(ShiftTest, TapOfUpTo500PeriodsLatches) {
    // 500 is the longest hold that latches. The release then leaves the state on, so the press is
    // the only notification.
    panel_->periodCount_ = 1000;
    pressFor(500);
    EXPECT_EQ(shift().state_, 1);
    EXPECT_EQ(shift().latched_, 1);
    EXPECT_EQ(notifications(), 1u);
}

TEST_F(ShiftTest, LongerHoldActsMomentarily) {
    // One period more and the release switches off, giving one notification for on and one for
    // off.
    pressFor(501);
    EXPECT_EQ(shift().state_, 0);
    EXPECT_EQ(shift().latched_, 0);
    EXPECT_EQ(shift().float_, 0.0f);
    EXPECT_EQ(notifications(), 2u);
}

TEST_F(ShiftTest, PressWhileLatchedUnlatchesOnRelease) {
    pressFor(10);
    // The button is already on, so this press only notes that the next release has to unlatch.
    // That release switches off although its hold of 2 periods would otherwise latch.
    shift().setState(1);
    EXPECT_EQ(shift().state_, 1);
    EXPECT_EQ(shift().unlatchPending_, 1);
    panel_->periodCount_ += 2;
    shift().setState(0);
    EXPECT_EQ(shift().state_, 0);
    EXPECT_EQ(shift().latched_, 0);
    EXPECT_EQ(notifications(), 2u);
}

TEST_F(ShiftTest, TimingSurvivesCounterWrapAndStrayReleases) {
    // From 5 below the maximum to 5 above the minimum is 5 + 1 + 5 = 11 steps. The hold length has
    // to be taken with wrap-around, as a plain signed subtraction would overflow here.
    panel_->periodCount_ = std::numeric_limits<std::int32_t>::max() - 5;
    shift().setState(1);
    panel_->periodCount_ = std::numeric_limits<std::int32_t>::min() + 5;  // 11 periods later
    shift().setState(0);
    EXPECT_EQ(shift().latched_, 1);
    pressFor(1);  // unlatch
    EXPECT_EQ(shift().state_, 0);

    shift().setState(0);  // a release without a press leaves it off and unlatched
    EXPECT_EQ(shift().latched_, 0);
    shift().setState(1);
    EXPECT_EQ(shift().state_, 1);
}

}  // namespace
