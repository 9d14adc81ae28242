/*
 * Checks how patches move between the live values of the panel and its numbered slots. Storing
 * copies the live values of keyed elements into a slot, and recalling copies them back for one
 * timbre or for both. Globals and the recall signals take part only when both timbres are
 * recalled. Slot copies work on stored values alone and leave the live ones as they are.
 */
#include <gtest/gtest.h>

#include <algorithm>

#include "ElementFixture.h"

namespace {

class PatchSlotTest : public ElementTest {};

// Sets one or more elements of each kind, stores them, overwrites the live values and recalls. The
// overwrite matters: without it a recall that did nothing would pass.
TEST_F(PatchSlotTest, StoreThenRecallRestoresEveryKeyedValue) {
    PanelState& p = *panel_;
    p.filter1Cutoff.setTimbreValue(TIMBRE_A, 0.3f);
    p.filter1Cutoff.setTimbreValue(TIMBRE_B, 0.8f);
    p.hold.setTimbreValue(TIMBRE_A, 1.0f);  // no key: not stored
    p.oscillatorsSync.setTimbreValue(TIMBRE_B, 1.0f);
    p.filtersOrder.setIndex(TIMBRE_A, 2);
    p.arpOrder.setIndex(1);
    p.delayMix.setValue(0.4f);
    p.voiceControlTimbreACount.setIntValue(4);
    p.arpRestSteps.bits_ = 0x0F0F;
    p.gEg1Loop.setState(1);
    // Drops the notifications caused by the setup, so the count below belongs to the store alone.
    clearNotifications();

    ASSERT_TRUE(p.storeCurrentToSlot(17));
    // One notification per key in the patch key table, whether or not its value differs from the
    // default.
    EXPECT_EQ(notifications(), 417u);
    // The second index is the timbre, 0 for A and 1 for B. Global elements have a single value per
    // slot.
    EXPECT_NEAR(p.filter1Cutoff.slotValues_[17][0], 0.3f, 1e-6f);
    EXPECT_EQ(p.filtersOrder.slotValues_[17][0], 2);
    EXPECT_EQ(p.voiceControlTimbreACount.slotValues_[17], 4);

    p.filter1Cutoff.setTimbreValue(TIMBRE_BOTH, 0.0f);
    p.hold.setTimbreValue(TIMBRE_A, 0.0f);
    p.oscillatorsSync.setTimbreValue(TIMBRE_B, 0.0f);
    p.filtersOrder.setIndex(TIMBRE_A, 0);
    p.arpOrder.setIndex(0);
    p.delayMix.setValue(0.0f);
    p.voiceControlTimbreACount.setIntValue(8);
    p.arpRestSteps.bits_ = 0;
    p.gEg1Loop.setState(0);
    const std::uint8_t signal1 = p.recallSignal1.state_;
    // Clears the mark so that isChanged() below can only come from the recall.
    p.recallSignal1.clearChanged();

    ASSERT_TRUE(p.recallSlotToTimbre(17, TIMBRE_BOTH));
    EXPECT_NEAR(p.filter1Cutoff.valueA_, 0.3f, 1e-6f);
    EXPECT_NEAR(p.filter1Cutoff.valueB_, 0.8f, 1e-6f);
    // It was 1 when the slot was stored and 0 before the recall. Staying at 0 shows that the slot
    // did not bring it back.
    EXPECT_EQ(p.hold.stateA_, 0);
    EXPECT_EQ(p.oscillatorsSync.stateB_, 1);
    EXPECT_EQ(p.filtersOrder.indexA_, 2);
    EXPECT_EQ(p.arpOrder.index_, 1);
    EXPECT_NEAR(p.delayMix.value_, 0.4f, 1e-6f);
    EXPECT_EQ(p.voiceControlTimbreACount.value_, 4);
    EXPECT_EQ(p.arpRestSteps.bits_, 0x0F0Fu);
    EXPECT_EQ(p.gEg1Loop.state_, 1);
    EXPECT_NE(p.recallSignal1.state_, signal1);
    EXPECT_TRUE(p.recallSignal1.isChanged());
    EXPECT_TRUE(p.recallSignal2.isChanged());
    EXPECT_EQ(p.filter1Cutoff.touched_, 1);

    // The recall's callers clear the marks of every element patches store.
    p.clearRecallFlags();
    // Looks at every element of the panel, including those without a key.
    for (BaseElement* e : p.elements_) EXPECT_EQ(e->touched_, 0);
}

// Both timbres are stored at 0.6 and then set to 0.1, so after recalling B alone the two values
// differ and show which side was written.
TEST_F(PatchSlotTest, RecallOfOneTimbreLeavesTheOtherAndTheGlobals) {
    PanelState& p = *panel_;
    p.filter2Resonance.setTimbreValue(TIMBRE_BOTH, 0.6f);
    p.delayMix.setValue(0.5f);
    ASSERT_TRUE(p.storeCurrentToSlot(3));
    p.filter2Resonance.setTimbreValue(TIMBRE_BOTH, 0.1f);
    p.delayMix.setValue(0.2f);

    const std::uint8_t signal1 = p.recallSignal1.state_;
    const std::uint8_t signal2 = p.recallSignal2.state_;
    ASSERT_TRUE(p.recallSlotToTimbre(3, TIMBRE_B));
    EXPECT_EQ(p.recallSignal1.state_, signal1) << "one timbre is no whole-patch recall";
    EXPECT_EQ(p.recallSignal2.state_, signal2);
    EXPECT_NEAR(p.filter2Resonance.valueA_, 0.1f, 1e-6f);
    EXPECT_NEAR(p.filter2Resonance.valueB_, 0.6f, 1e-6f);
    EXPECT_NEAR(p.delayMix.value_, 0.2f, 1e-6f);
}

TEST_F(PatchSlotTest, CopiesMoveSlotsAndTimbres) {
    PanelState& p = *panel_;
    p.glide.setTimbreValue(TIMBRE_A, 0.25f);
    p.glide.setTimbreValue(TIMBRE_B, 0.75f);
    p.arpRange.setIndex(3);
    ASSERT_TRUE(p.storeCurrentToSlot(0));

    ASSERT_TRUE(p.copySlot(0, 200));
    EXPECT_NEAR(p.glide.slotValues_[200][1], 0.75f, 1e-6f);
    EXPECT_EQ(p.arpRange.slotValues_[200], 3);

    // Takes timbre B of slot 0 into timbre A of slot 201, which is why index 0 now holds 0.75.
    ASSERT_TRUE(p.copyTimbreSlot(0, 201, TIMBRE_B, TIMBRE_A));
    EXPECT_NEAR(p.glide.slotValues_[201][0], 0.75f, 1e-6f);
    EXPECT_EQ(p.arpRange.slotValues_[201], 0) << "globals are not part of a timbre copy";
    EXPECT_NEAR(p.glide.valueA_, 0.25f, 1e-6f) << "copies change no live value";
}

// Every call must report false and leave both the live value and the recall signal untouched.
TEST_F(PatchSlotTest, BadSlotsAndTimbresChangeNothing) {
    PanelState& p = *panel_;
    p.glide.setTimbreValue(TIMBRE_A, 0.5f);
    const std::uint8_t signal = p.recallSignal2.state_;
    for (int slot : {-1, 260, 100000}) {
        EXPECT_FALSE(p.storeCurrentToSlot(slot));
        EXPECT_FALSE(p.recallSlotToTimbre(slot, TIMBRE_A));
        EXPECT_FALSE(p.copySlot(slot, 0));
        EXPECT_FALSE(p.copySlot(0, slot));
        EXPECT_FALSE(p.copyTimbreSlot(slot, 0, TIMBRE_A, TIMBRE_B));
    }
    EXPECT_FALSE(p.recallSlotToTimbre(0, 3));
    EXPECT_FALSE(p.recallSlotToTimbre(0, -1));
    // A timbre copy needs a single source, so TIMBRE_BOTH is refused.
    EXPECT_FALSE(p.copyTimbreSlot(0, 1, TIMBRE_BOTH, TIMBRE_A));
    EXPECT_EQ(p.recallSignal2.state_, signal);
    EXPECT_NEAR(p.glide.valueA_, 0.5f, 1e-6f);
}

}  // namespace
