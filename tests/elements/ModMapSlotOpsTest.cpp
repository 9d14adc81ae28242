/*
 * Checks the operations that empty, test and copy one modulation slot, which is spread over
 * several per-timbre element arrays in PanelState sharing the slot index. A helper first moves the
 * stored fields off their empty values, then the tests run the operation and compare both the
 * values of each timbre and the set of elements that announced a change. Solo and mute belong to
 * the slot but are left alone by init and copy and ignored by the empty test. Notifications pile
 * up during a test, so they are cleared before the operation under test.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <set>

#include "ElementFixture.h"

namespace {

class ModMapSlotOps : public ElementTest {
  protected:
    // A slot with every stored field away from its empty value.
    void fill(int timbre, int slot) {
        // Solo and mute are switched on as well, so a test can tell whether an operation wrongly
        // touched them.
        const auto n = static_cast<std::size_t>(slot);
        PanelState& p = *panel_;
        p.modMapSource[n].setIndex(timbre, 5);
        p.modMapController[n].setIndex(timbre, 2);
        p.modMapControllerAmount[n].setUnitValue(timbre, 0.5f);
        p.modMapFunction[n].setIndex(timbre, 3);
        p.modMapFunctionParameter[n].setUnitValue(timbre, 0.25f);
        p.modMapFunctionDest[n].setIndex(timbre, 4);
        p.modMapDest[n].setIndex(timbre, 31);
        p.modMapFunctionDepth[n].setUnitValue(timbre, -0.5f);
        p.modMapSolo[n].setTimbreState(timbre, true);
        p.modMapMute[n].setTimbreState(timbre, true);
    }

    // The eight elements that init and copy write.
    std::set<BaseElement*> slotElements(int slot) {
        const auto n = static_cast<std::size_t>(slot);
        PanelState& p = *panel_;
        return {&p.modMapSource[n],   &p.modMapController[n],        &p.modMapControllerAmount[n],
                &p.modMapFunction[n], &p.modMapFunctionParameter[n], &p.modMapFunctionDest[n],
                &p.modMapDest[n],     &p.modMapFunctionDepth[n]};
    }

    // Turning the list into a set drops order and repeats, so comparisons show which elements
    // announced a change, not how often.
    std::set<BaseElement*> notifiedSet() const { return {notified_.begin(), notified_.end()}; }
};

TEST_F(ModMapSlotOps, InitEmptiesOneTimbreAnnouncesWhatChangedAndKeepsSoloAndMute) {
    PanelState& p = *panel_;
    fill(TIMBRE_A, 3);
    fill(TIMBRE_B, 3);
    clearNotifications();
    // Starts from unflagged elements; otherwise flags left by fill could hide a missing mark on
    // timbre B or show up as a false one on timbre A. The cast holds because the eight elements
    // are per-timbre ones.
    for (BaseElement* e : slotElements(3)) static_cast<PerTimbreElement*>(e)->markChanged(-1);

    p.initModMapSlot(TIMBRE_B, 3);
    EXPECT_TRUE(p.isModMapSlotEmpty(TIMBRE_B, 3));
    EXPECT_FALSE(p.isModMapSlotEmpty(TIMBRE_A, 3));
    EXPECT_EQ(p.modMapFunctionDest[3].index(TIMBRE_B), 1);  // "source"
    // Index 1 out of 0 to 4 sits at 1 / 4 = 0.25, so the stored position has to follow the index.
    EXPECT_FLOAT_EQ(p.modMapFunctionDest[3].position(TIMBRE_B), 0.25f);
    EXPECT_FLOAT_EQ(p.modMapFunctionDepth[3].valueB_, 0.5f);  // 0 on a -1..1 knob
    EXPECT_EQ(p.modMapDest[3].index(TIMBRE_A), 31);
    EXPECT_FLOAT_EQ(p.modMapFunctionDepth[3].timbreDisplayValue(TIMBRE_A), -0.5f);
    EXPECT_EQ(p.modMapSolo[3].state(TIMBRE_B), 1);
    EXPECT_EQ(p.modMapMute[3].state(TIMBRE_B), 1);
    // fill had moved all eight off their empty values, so each of them has something to announce.
    EXPECT_EQ(notifiedSet(), slotElements(3));
    for (BaseElement* e : slotElements(3)) {
        auto* element = static_cast<PerTimbreElement*>(e);
        EXPECT_TRUE(element->isChanged(TIMBRE_B));
        EXPECT_FALSE(element->isChanged(TIMBRE_A));
    }

    // Nothing left to change: nothing announced.
    clearNotifications();
    p.initModMapSlot(TIMBRE_B, 3);
    EXPECT_EQ(notifications(), 0u);

    p.initModMapSlotBoth(3);
    EXPECT_TRUE(p.isModMapSlotEmpty(TIMBRE_BOTH, 3));
    // Slot 0 is the lowest valid index and must be accepted like the others.
    fill(TIMBRE_A, 0);
    p.initModMapSlot(TIMBRE_A, 0);
    EXPECT_TRUE(p.isModMapSlotEmpty(TIMBRE_A, 0));
}

TEST_F(ModMapSlotOps, EmptyTest) {
    PanelState& p = *panel_;
    struct Case {
        void (*edit)(PanelState&);
        bool empty;
    };
    // Each row makes one edit to an otherwise empty slot. Function destination 1 still counts as
    // empty and 2 does not, and a depth of 0.0001 is already enough to fill the slot, so there is
    // no tolerance around zero.
    const Case cases[] = {
        {[](PanelState& q) { q.modMapFunctionDest[4].setIndex(TIMBRE_A, 1); }, true},
        {[](PanelState& q) { q.modMapFunctionDest[4].setIndex(TIMBRE_A, 2); }, false},
        {[](PanelState& q) { q.modMapSource[4].setIndex(TIMBRE_A, 34); }, false},
        {[](PanelState& q) { q.modMapController[4].setIndex(TIMBRE_A, 1); }, false},
        {[](PanelState& q) { q.modMapFunction[4].setIndex(TIMBRE_A, 1); }, false},
        {[](PanelState& q) { q.modMapDest[4].setIndex(TIMBRE_A, 73); }, false},
        {[](PanelState& q) { q.modMapFunctionDepth[4].setUnitValue(TIMBRE_A, 0.0001f); }, false},
        {[](PanelState& q) { q.modMapControllerAmount[4].setUnitValue(TIMBRE_A, -0.01f); }, false},
        {[](PanelState& q) { q.modMapFunctionParameter[4].setUnitValue(TIMBRE_A, 1.0f); }, false},
        {[](PanelState& q) { q.modMapSolo[4].setTimbreState(TIMBRE_A, true); }, true},
        {[](PanelState& q) { q.modMapMute[4].setTimbreState(TIMBRE_A, true); }, true},
    };
    for (const Case& c : cases) {
        // Empties the slot again so that one row's edit does not carry over into the next.
        p.initModMapSlotBoth(4);
        // Init leaves the function destination at 1. Setting it to 0 here means both 0 and 1 are
        // tried as empty values, the 1 coming from the first row.
        p.modMapFunctionDest[4].setIndexBoth(0);
        c.edit(p);
        EXPECT_EQ(p.isModMapSlotEmpty(TIMBRE_A, 4), c.empty);
        // The edits touch timbre A only. TIMBRE_BOTH is empty only when both timbres are, so here
        // it must give the same answer as A.
        EXPECT_EQ(p.isModMapSlotEmpty(TIMBRE_BOTH, 4), c.empty);
        EXPECT_TRUE(p.isModMapSlotEmpty(TIMBRE_B, 4));
    }
    // Slots run from 0 to 15. A slot or timbre out of range answers false, so code looking for a
    // free slot does not take it for one.
    EXPECT_FALSE(p.isModMapSlotEmpty(TIMBRE_A, 16));
    EXPECT_FALSE(p.isModMapSlotEmpty(TIMBRE_A, -1));
    EXPECT_FALSE(p.isModMapSlotEmpty(3, 0));
}

TEST_F(ModMapSlotOps, CopyBetweenTimbresLeavesSoloAndMute) {
    PanelState& p = *panel_;
    // Starts with an empty target on both timbres, so the later check on timbre A proves that the
    // copy wrote to B alone.
    p.initModMapSlotBoth(9);
    fill(TIMBRE_A, 2);
    clearNotifications();
    p.copyModMapSlot(TIMBRE_A, TIMBRE_B, 2, 9);
    EXPECT_EQ(p.modMapSource[9].index(TIMBRE_B), 5);
    EXPECT_EQ(p.modMapController[9].index(TIMBRE_B), 2);
    EXPECT_EQ(p.modMapFunction[9].index(TIMBRE_B), 3);
    EXPECT_EQ(p.modMapFunctionDest[9].index(TIMBRE_B), 4);
    EXPECT_EQ(p.modMapDest[9].index(TIMBRE_B), 31);
    EXPECT_FLOAT_EQ(p.modMapControllerAmount[9].timbreDisplayValue(TIMBRE_B), 0.5f);
    EXPECT_FLOAT_EQ(p.modMapFunctionParameter[9].timbreDisplayValue(TIMBRE_B), 0.25f);
    EXPECT_FLOAT_EQ(p.modMapFunctionDepth[9].timbreDisplayValue(TIMBRE_B), -0.5f);
    // The source has solo and mute on from fill, yet the target keeps them off.
    EXPECT_EQ(p.modMapSolo[9].state(TIMBRE_B), 0);
    EXPECT_EQ(p.modMapMute[9].state(TIMBRE_B), 0);
    EXPECT_TRUE(p.isModMapSlotEmpty(TIMBRE_A, 9));
    EXPECT_EQ(notifiedSet(), slotElements(9));

    // TIMBRE_BOTH is allowed as a target, and the one source timbre is then written to both.
    p.copyModMapSlot(TIMBRE_B, TIMBRE_BOTH, 9, 12);
    EXPECT_EQ(p.modMapDest[12].index(TIMBRE_A), 31);
    EXPECT_EQ(p.modMapDest[12].index(TIMBRE_B), 31);
    EXPECT_FLOAT_EQ(p.modMapFunctionDepth[12].timbreDisplayValue(TIMBRE_A), -0.5f);

    clearNotifications();
    // Four refused calls: slot 16, both timbres as the source, timbre 3 and slot -1. They must
    // return without writing, which the zero count confirms.
    p.copyModMapSlot(TIMBRE_A, TIMBRE_B, 2, 16);
    p.copyModMapSlot(TIMBRE_BOTH, TIMBRE_B, 2, 3);
    p.copyModMapSlot(TIMBRE_A, 3, 2, 3);
    p.initModMapSlot(TIMBRE_A, -1);
    EXPECT_EQ(notifications(), 0u);
}

}  // namespace
