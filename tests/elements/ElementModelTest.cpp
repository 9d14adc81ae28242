// What all elements share: head fields, timbre selection, change signalling, slots.
#include <cmath>
#include <limits>

#include "ElementFixture.h"
#include "elements/Knob.h"
#include "elements/MiscElements.h"
#include "elements/Toggle.h"
#include "ui/text/Localizer.h"

namespace {

// Checks the behaviour that knobs, toggles and discrete ranges share, using stand-alone elements
// attached to the fixture's panel. A setter stores the value, sets the changed flag for the
// timbres concerned and then calls the panel's callback, which the fixture records. Calls that
// name no timbre take their selection from the panel's display timbre and linked edit flag. Stored
// slots form a separate table that can be copied without touching the live values.
class ElementModelTest : public ElementTest {
  protected:
    KnobRange unitRange() { return KnobRange{}; }
};

TEST_F(ElementModelTest, ConstructionSetsTheHeadFields) {
    VirtualKnob knob(nullptr, 1052, unitRange(), 0.0f, identityConversion);
    attach(knob);
    EXPECT_EQ(knob.panelState_, panel_.get());
    EXPECT_EQ(knob.localizer_, &localizer());
    EXPECT_EQ(knob.changeOrigin_, ORIGIN_PANEL);
    EXPECT_EQ(knob.midiController_, NO_MIDI_CONTROLLER);
    EXPECT_EQ(knob.touched_, 0);
    EXPECT_EQ(knob.changedTimbres(), TIMBRE_NONE);
    EXPECT_STREQ(knob.displayName(), "KNOB MODE");
    // Neither construction nor attaching counts as a change.
    EXPECT_EQ(notifications(), 0u);
}

TEST_F(ElementModelTest, TimbreLessSettersFollowLinkedEditAndGettersTheDisplayTimbre) {
    VirtualKnob knob(nullptr, 0, unitRange(), 0.0f, identityConversion);
    attach(knob);
    panel_->displayTimbre_ = TIMBRE_B;
    // Without linked edit the setter reaches the display timbre alone, so A keeps its 0.
    knob.setValue(0.3f);
    EXPECT_EQ(knob.valueA_, 0.0f);
    EXPECT_EQ(knob.valueB_, 0.3f);

    panel_->linkedEdit_ = true;
    knob.setValue(0.6f);
    EXPECT_EQ(knob.valueA_, 0.6f);
    EXPECT_EQ(knob.valueB_, 0.6f);
    // Makes the timbres differ behind the setter's back, to show which of them the getter reads.
    knob.valueA_ = 0.1f;
    EXPECT_EQ(knob.getValue(), 0.6f);  // still the display timbre only
    EXPECT_EQ(knob.changedTimbres(), TIMBRE_BOTH);
}

TEST_F(ElementModelTest, IncrementPassesTheDisplayTimbresValueUnderLinkedEdit) {
    VirtualKnob knob(nullptr, 0, unitRange(), 0.0f, identityConversion);
    attach(knob);
    knob.valueA_ = 0.5f;
    knob.valueB_ = 0.1f;
    panel_->linkedEdit_ = true;
    // Both timbres step from A's value, the display timbre here: 0.5 + 0.125 = 0.625. Stepping B
    // from its own 0.1 would give 0.225 and keep the two apart.
    knob.increment(1.0f);
    EXPECT_FLOAT_EQ(knob.valueA_, 0.625f);
    EXPECT_FLOAT_EQ(knob.valueB_, 0.625f);
}

TEST_F(ElementModelTest, MidiValueReachesTheTimbresItNames) {
    struct Case {
        bool toA;
        bool toB;
        bool linked;
        int display;
        bool expectA;
        bool expectB;
    };
    // Explicit flags win over the panel: the fourth row names A and reaches A alone despite linked
    // edit and display timbre B. With no flag set, linked edit selects both, otherwise the display
    // timbre is used.
    const Case cases[] = {
        {false, false, false, TIMBRE_B, false, true}, {false, false, false, TIMBRE_A, true, false},
        {false, false, true, TIMBRE_A, true, true},   {true, false, true, TIMBRE_B, true, false},
        {false, true, false, TIMBRE_A, false, true},  {true, true, false, TIMBRE_A, true, true},
    };
    for (const Case& c : cases) {
        VirtualKnob knob(nullptr, 0, unitRange(), 0.0f, identityConversion);
        attach(knob);
        panel_->linkedEdit_ = c.linked;
        panel_->displayTimbre_ = c.display;
        knob.setMidiValue(100, c.toA, c.toB);
        const float v = 100.0f * MIDI_TO_NORMAL;
        EXPECT_EQ(knob.valueA_ == v, c.expectA);
        EXPECT_EQ(knob.valueB_ == v, c.expectB);
    }
}

TEST_F(ElementModelTest, MarkChangedBySelector) {
    VirtualToggle toggle;
    attach(toggle);
    toggle.markChanged(TIMBRE_A);
    EXPECT_EQ(toggle.changedTimbres(), TIMBRE_A);
    EXPECT_EQ(notifications(), 1u);
    // One call is one notification, even when it marks two timbres.
    toggle.markChanged(TIMBRE_BOTH);
    EXPECT_EQ(toggle.changedTimbres(), TIMBRE_BOTH);
    EXPECT_EQ(notifications(), 2u);

    // A selector outside the known set changes neither flag nor count.
    toggle.markChanged(5);
    EXPECT_EQ(toggle.changedTimbres(), TIMBRE_BOTH);
    EXPECT_EQ(notifications(), 2u);

    // Clearing is silent, so the panel is not told.
    toggle.markChanged(TIMBRE_NONE);
    EXPECT_EQ(toggle.changedTimbres(), TIMBRE_NONE);
    EXPECT_EQ(notifications(), 2u);

    toggle.markChanged(TIMBRE_B);
    EXPECT_EQ(toggle.changedTimbres(), TIMBRE_B);
    toggle.markBothChanged();
    EXPECT_EQ(notifications(), 4u);
    EXPECT_EQ(notified_.back(), &toggle);
}

TEST_F(ElementModelTest, KnobAlwaysNotifiesToggleOnlyOnChange) {
    VirtualKnob knob(nullptr, 0, unitRange(), 0.0f, identityConversion);
    attach(knob);
    VirtualToggle toggle;
    attach(toggle);
    knob.setTimbreValue(TIMBRE_A, 0.0f);  // same value
    EXPECT_EQ(knob.changedTimbres(), TIMBRE_A);
    EXPECT_EQ(notifications(), 1u);
    // 0.2 still reads as off, and a toggle compares states before it signals. The knob above
    // signals although its value is unchanged.
    toggle.setTimbreValue(TIMBRE_A, 0.2f);  // still off
    EXPECT_EQ(toggle.changedTimbres(), TIMBRE_NONE);
    EXPECT_EQ(notifications(), 1u);
}

TEST_F(ElementModelTest, TheFlagIsSetBeforeTheCallbackRuns) {
    VirtualKnob knob(nullptr, 0, unitRange(), 0.0f, identityConversion);
    attach(knob);
    // Start values that no valid result can equal, so a callback that never ran is noticed.
    int seen = -5;
    float value = -1.0f;
    panel_->changedElementCallback_ = [&](BaseElement*) {
        seen = knob.changedTimbres();
        value = knob.valueB_;
    };
    knob.setTimbreValue(TIMBRE_B, 0.4f);
    // The callback reads the element, so value and flag must be in place before it is called.
    EXPECT_EQ(seen, TIMBRE_B);
    EXPECT_EQ(value, 0.4f);
}

TEST_F(ElementModelTest, CopySlotValueMovesAStoredValueBetweenTimbres) {
    VirtualKnob knob(nullptr, 0, unitRange(), 0.0f, identityConversion);
    attach(knob);
    knob.slotValues_[3] = {0.25f, 0.75f};
    // Index 0 of a slot holds A and index 1 holds B: A's 0.25 from slot 3 lands in B's half of
    // slot 7. The live value stays as it was until a recall.
    knob.copySlotValue(3, 7, TIMBRE_A, TIMBRE_B);
    EXPECT_EQ(knob.slotValues_[7][1], 0.25f);
    EXPECT_EQ(knob.slotValues_[7][0], 0.0f);
    EXPECT_EQ(knob.valueB_, 0.0f);
    EXPECT_EQ(knob.changedTimbres(), TIMBRE_NONE);
    EXPECT_EQ(notifications(), 0u);
}

TEST_F(ElementModelTest, SlotsOutsideTheTableAreIgnored) {
    VirtualKnob knob(nullptr, 0, unitRange(), 0.0f, identityConversion);
    attach(knob);
    VirtualToggle toggle;
    attach(toggle);
    GlobalVirtualDiscreteRange range(nullptr, 0, 1, 8, 1);
    attach(range);
    // Covers one below the table, the first index past its end and a distant one. Copies are tried
    // with the bad index as source and as destination.
    for (int slot : {-1, SLOT_COUNT, 100000}) {
        knob.copySlotValue(slot, 0, TIMBRE_A, TIMBRE_A);
        knob.copySlotValue(0, slot, TIMBRE_A, TIMBRE_A);
        knob.recallSlot(slot, TIMBRE_BOTH);
        toggle.recallSlot(slot, TIMBRE_BOTH);
        range.recallSlot(slot);
        range.copySlotValue(0, slot);
        EXPECT_FALSE(knob.isSlotValueValid(slot, TIMBRE_A));
    }
    EXPECT_EQ(notifications(), 0u);
}

TEST_F(ElementModelTest, KnobSlotValidity) {
    VirtualKnob knob(nullptr, 0, unitRange(), 0.0f, identityConversion);
    attach(knob);
    knob.slotValues_[1] = {1.5f, 0.5f};
    knob.slotValues_[2] = {std::numeric_limits<float>::quiet_NaN(), 0.5f};
    knob.slotValues_[3] = {1.0f, 0.0f};
    EXPECT_FALSE(knob.isSlotValueValid(1, TIMBRE_A));
    EXPECT_TRUE(knob.isSlotValueValid(1, TIMBRE_B));
    // Both halves must be valid, so A's 1.5 fails the pair although B's 0.5 passes.
    EXPECT_FALSE(knob.isSlotValueValid(1, TIMBRE_BOTH));
    EXPECT_FALSE(knob.isSlotValueValid(2, TIMBRE_A));
    // The ends of the range count as inside.
    EXPECT_TRUE(knob.isSlotValueValid(3, TIMBRE_BOTH));
    // Selector 7 names no timbre, so no value is tested and the answer is true, even with 1.5 in
    // the slot.
    EXPECT_TRUE(knob.isSlotValueValid(1, 7));
}

}  // namespace
