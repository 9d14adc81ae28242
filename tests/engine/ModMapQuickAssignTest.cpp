/*
 * Checks that turning a knob while a modulation slot is armed makes that knob the slot's
 * destination and its position the slot's depth. A test arms a slot, turns a timbre knob through
 * its voice group or a global knob through the pool, and reads the outcome from the panel state
 * and the recorded announcements. Moving on to another knob, or cancelling, gives the former knob
 * its recorded value back. The restore value therefore has to be in place before the slot leaves
 * that knob, and the announcements are cleared between turns that are judged separately.
 */
#include <gtest/gtest.h>

#include <algorithm>

#include "elements/GlobalKnob.h"
#include "tests/engine/ModMapRig.h"

namespace {

using S = ModMapSource;
using D = ModMapDest;

class QuickAssign : public ::testing::Test {
  protected:
    PanelState& panel() { return *rig_->panel; }
    // Usable only for names of per-timbre knobs: the pointer cast gives null for another element
    // type, and that result is dereferenced here.
    BaseKnob& knob(const char* name) { return *dynamic_cast<BaseKnob*>(panel().element(name)); }
    GlobalBaseKnob& globalKnob(const char* name) {
        // The reference cast throws std::bad_cast when the named element is not a global knob, so
        // a wrong name ends the test at this point.
        return dynamic_cast<GlobalBaseKnob&>(*panel().element(name));
    }
    // Writes the armed slot straight into the timbre's table, with no range check, which lets a
    // test arm -1 or 1000 as well.
    void arm(int timbre, int slot) { rig_->pool.slotTable(timbre).quickAssignSlot_ = slot; }
    // Searches everything announced since the list was last cleared, so an earlier turn can
    // satisfy the check unless the test empties the list first.
    bool announced(BaseElement* e) const {
        return std::find(rig_->notified.begin(), rig_->notified.end(), e) != rig_->notified.end();
    }

    std::unique_ptr<modmaprig::Rig> rig_ = modmaprig::makeRig();
};

TEST_F(QuickAssign, DestinationKnobs) {
    ModMapPool& pool = rig_->pool;
    EXPECT_EQ(pool.destinationKnob(modIndex(D::Filter1Cutoff)), panel().element("filter1Cutoff"));
    // A linked destination has two knobs behind it and answers with the second one: filter 2 for
    // the cutoff, the right side for the delay time.
    EXPECT_EQ(pool.destinationKnob(modIndex(D::FilterLinkedCutoff)),
              panel().element("filter2Cutoff"));
    EXPECT_EQ(pool.destinationKnob(modIndex(D::DelayTimeLinked)),
              panel().element("delayTimeRight"));
    EXPECT_EQ(pool.destinationKnob(modIndex(D::GEnv2Sustain)), panel().element("gEg2Sustatin"));
    // These destinations have no knob to hand back, so the lookup must give null instead of a
    // neighbouring row's knob.
    for (D none : {D::None, D::Kb, D::CvOut1, D::CvOut2, D::DelayDiffModAmnt, D::DelayDiffTime,
                   D::DelayCutoff, D::DelayMultitap, D::DelaySend}) {
        EXPECT_EQ(pool.destinationKnob(modIndex(none)), nullptr) << modIndex(none);
    }
    // One index past the last row and one before the first: both ends of the lookup are bounded.
    EXPECT_EQ(pool.destinationKnob(MOD_DEST_ROWS), nullptr);
    EXPECT_EQ(pool.destinationKnob(-1), nullptr);
}

TEST_F(QuickAssign, KnobTurnsMoveTheDestinationAndGiveTheFormerKnobBack) {
    TimbreVoiceGroup& a = rig_->a;
    arm(0, 5);
    // Restore values are indexed by destination. This one is planted by hand so that the second
    // turn has something to give back.
    a.restoreValues_[modIndex(D::Filter1Cutoff)] = 0.3f;
    a.quickAssignDestination(modIndex(D::Filter1Cutoff), 0.75f);
    EXPECT_EQ(panel().modMapDest[5].index(TIMBRE_A), modIndex(D::Filter1Cutoff));
    EXPECT_EQ(panel().modMapDest[5].index(TIMBRE_B), 0);
    // The knob's 0 to 1 travel becomes a depth of -1 to 1 as 2 * v - 1: 0.75 gives 0.5 here, and
    // 0.25 gives -0.5 further down.
    EXPECT_FLOAT_EQ(panel().modMapFunctionDepth[5].timbreDisplayValue(TIMBRE_A), 0.5f);
    EXPECT_TRUE(announced(&panel().modMapDest[5]));
    EXPECT_TRUE(announced(&panel().modMapFunctionDepth[5]));

    // The player turned the cutoff knob away; the next knob takes the slot and the cutoff
    // knob gets back the value last applied from the panel.
    BaseKnob& cutoff = knob("filter1Cutoff");
    cutoff.setUnitValue(TIMBRE_A, 0.9f);
    cutoff.markChanged(-1);
    rig_->notified.clear();
    a.quickAssignDestination(modIndex(D::Filter2Res), 0.25f);
    EXPECT_EQ(panel().modMapDest[5].index(TIMBRE_A), modIndex(D::Filter2Res));
    EXPECT_FLOAT_EQ(panel().modMapFunctionDepth[5].timbreDisplayValue(TIMBRE_A), -0.5f);
    EXPECT_NEAR(cutoff.timbreDisplayValue(TIMBRE_A), 0.3f, 1e-6f);
    EXPECT_EQ(cutoff.offsetA_, 0.0f);
    EXPECT_TRUE(cutoff.isChanged(TIMBRE_A));
    EXPECT_TRUE(announced(&cutoff));

    // The same knob again restores nothing; a knob without a recorded value stays as it is.
    rig_->notified.clear();
    a.quickAssignDestination(modIndex(D::Filter2Res), 0.5f);
    EXPECT_FALSE(announced(panel().element("filter2Resonance")));
    knob("filter2Resonance").setUnitValue(TIMBRE_A, 0.8f);
    const float before = knob("filter2Resonance").timbreDisplayValue(TIMBRE_A);
    a.quickAssignDestination(modIndex(D::VcaPan), 0.5f);
    EXPECT_EQ(knob("filter2Resonance").timbreDisplayValue(TIMBRE_A), before);
}

TEST_F(QuickAssign, EditModeBothSetsBothDestinationsButOnlyTheGroupsDepth) {
    TimbreVoiceGroup& b = rig_->b;
    // Edit mode 2 stands for both timbres, so a turn on B's group reaches A's slot too, provided A
    // has the same slot armed.
    b.editMode_ = 2;
    arm(0, 0);
    arm(1, 0);
    // Kept for an exact comparison later: A shares the destination, but its depth must not move.
    const float depthA = panel().modMapFunctionDepth[0].timbreDisplayValue(TIMBRE_A);
    b.quickAssignDestination(modIndex(D::Osc2Pw), 1.0f);
    EXPECT_EQ(panel().modMapDest[0].index(TIMBRE_A), modIndex(D::Osc2Pw));
    EXPECT_EQ(panel().modMapDest[0].index(TIMBRE_B), modIndex(D::Osc2Pw));
    EXPECT_FLOAT_EQ(panel().modMapFunctionDepth[0].timbreDisplayValue(TIMBRE_B), 1.0f);
    EXPECT_EQ(panel().modMapFunctionDepth[0].timbreDisplayValue(TIMBRE_A), depthA);

    // Timbre A waits on another slot: its slot 0 is a route of its own and keeps it.
    arm(0, 3);
    b.quickAssignDestination(modIndex(D::Filter2Res), 1.0f);
    EXPECT_EQ(panel().modMapDest[0].index(TIMBRE_B), modIndex(D::Filter2Res));
    EXPECT_EQ(panel().modMapDest[0].index(TIMBRE_A), modIndex(D::Osc2Pw));
}

TEST_F(QuickAssign, NothingWithoutAnArmedSlotInTheTable) {
    // -1 means that no slot is armed, while 16 and 1000 lie outside the table; all three must
    // leave the panel untouched.
    for (int slot : {-1, 16, 1000}) {
        arm(0, slot);
        rig_->notified.clear();
        rig_->a.quickAssignDestination(modIndex(D::Glide), 0.9f);
        rig_->a.clearModMapSlot();
        // With a valid target set, the slot number is the only thing left that can make the global
        // turn return 0.
        rig_->pool.quickAssignTarget_ = 0;
        EXPECT_EQ(rig_->pool.quickAssignKnob(modIndex(D::DelayMix), 0.9f), 0);
        EXPECT_TRUE(rig_->notified.empty()) << slot;
    }
}

TEST_F(QuickAssign, GlobalKnobTakesTheTurnAndTheGlobalTwinOfTheSource) {
    // One turn of a global knob. Targets 0 and 1 name a timbre and 2 names both; -1 and 3 are
    // refused. The result is 1 when at least one targeted timbre has a slot armed. A source with a
    // global twin is swapped for it, PitchLfoUni is emptied to None, and Velocity stays as it is.
    struct Case {
        int target;
        bool armA, armB;
        S source;
        S becomes;
        int result;
    };
    // With both timbres edited, each armed group moves its own timbre's slot.
    const Case cases[] = {
        {-1, true, true, S::Lfo2Bi, S::Lfo2Bi, 0},
        {3, true, true, S::Lfo2Bi, S::Lfo2Bi, 0},
        {0, true, false, S::Lfo2Bi, S::GLfo2Bi, 1},
        {0, true, false, S::PitchLfoUni, S::None, 1},
        {0, true, false, S::VcaEnv, S::GEg2, 1},
        {0, true, false, S::Velocity, S::Velocity, 1},
        {2, false, true, S::RandomTrigBi, S::GRTrig1Bi, 1},
        {1, true, false, S::Lfo1Uni, S::Lfo1Uni, 0},
        {2, true, true, S::FilterEnv, S::GEg1, 1},
    };
    for (const Case& c : cases) {
        // A taken turn rewrites the slot's source and destination, so each row needs a rig of its
        // own.
        auto rig = modmaprig::makeRig();
        PanelState& p = *rig->panel;
        for (int t : {0, 1}) p.modMapSource[7].setIndex(t, modIndex(c.source));
        rig->pool.slotTable(0).quickAssignSlot_ = c.armA ? 7 : -1;
        rig->pool.slotTable(1).quickAssignSlot_ = c.armB ? 7 : -1;
        rig->pool.quickAssignTarget_ = c.target;
        // The page arms quick assign for the timbre(s) the panel edits.
        rig->a.editMode_ = rig->b.editMode_ = static_cast<std::int8_t>(std::max(c.target, 0));
        EXPECT_EQ(rig->pool.quickAssignKnob(modIndex(D::GLfo2Rate), 0.5f), c.result);
        for (int t : {0, 1}) {
            const bool armed = t == 0 ? c.armA : c.armB;
            // In the row with target 2 and only B armed, timbre 0 keeps RandomTrigBi and
            // destination 0, while timbre 1 moves to GRTrig1Bi. With target 1 and only A armed,
            // neither timbre changes.
            const bool taken = c.result != 0 && armed && (c.target == t || c.target == 2);
            EXPECT_EQ(p.modMapSource[7].index(t), modIndex(taken ? c.becomes : c.source))
                << "target " << c.target << " timbre " << t;
            EXPECT_EQ(p.modMapDest[7].index(t), taken ? modIndex(D::GLfo2Rate) : 0);
        }
    }
}

TEST_F(QuickAssign, LeavingAGlobalDestinationSetsItsKnobFromTheEngineValue) {
    TimbreVoiceGroup& a = rig_->a;
    GlobalBaseKnob& left = globalKnob("delayTimeLeft");
    left.offset_ = 0.1f;
    // The restore value is held in display form. Converting the engine value 0.4 here means the
    // knob must come back to 0.4 through the opposite conversion.
    a.restoreValues_[modIndex(D::DelayTimeL)] = left.toDisplay(0.4f);
    arm(0, 1);
    rig_->pool.quickAssignTarget_ = 0;
    rig_->pool.quickAssignKnob(modIndex(D::DelayTimeL), 0.6f);
    // The first turn may have marked the knob; clearing the mark ties the later check to the
    // restore alone.
    left.clearChanged();
    rig_->pool.quickAssignKnob(modIndex(D::DelayFeedback), 0.6f);
    EXPECT_NEAR(left.value_, 0.4f, 1e-5f);
    EXPECT_EQ(left.offset_, 0.0f);
    EXPECT_TRUE(left.isChanged());
    EXPECT_EQ(panel().modMapDest[1].index(TIMBRE_A), modIndex(D::DelayFeedback));
}

TEST_F(QuickAssign, CancelEmptiesTheSlotOfTheGroupAndRestoresItsKnob) {
    PanelState& p = panel();
    TimbreVoiceGroup& a = rig_->a;
    // Both timbres get the same slot contents, so that B's copy shows whether the cancel stayed
    // within A.
    for (int t : {0, 1}) {
        p.modMapSource[2].setIndex(t, modIndex(S::Lfo1Uni));
        p.modMapFunction[2].setIndex(t, 4);
        p.modMapControllerAmount[2].setUnitValue(t, 0.5f);
        p.modMapSolo[2].setTimbreState(t, 1);
    }
    arm(0, 2);
    a.restoreValues_[modIndex(D::MixNoise)] = 0.2f;
    a.quickAssignDestination(modIndex(D::MixNoise), 1.0f);
    knob("mixerNoise").setUnitValue(TIMBRE_A, 0.7f);

    a.clearModMapSlot();
    EXPECT_TRUE(p.isModMapSlotEmpty(TIMBRE_A, 2));
    // An emptied slot has function destination 1, not 0, and its solo state survives the cancel.
    EXPECT_EQ(p.modMapFunctionDest[2].index(TIMBRE_A), 1);
    EXPECT_EQ(p.modMapSolo[2].state(TIMBRE_A), 1);
    EXPECT_FALSE(p.isModMapSlotEmpty(TIMBRE_B, 2));
    EXPECT_EQ(rig_->pool.slotTable(0).quickAssignSlot_, -1);
    EXPECT_NEAR(knob("mixerNoise").timbreDisplayValue(TIMBRE_A), 0.2f, 1e-6f);

    // Through the engine's cancel: both edited timbres.
    arm(0, 2);
    arm(1, 2);
    // Target 2 cancels for both timbres. A's slot is empty already from the group's own cancel, so
    // B's is the one that shows the effect.
    rig_->pool.clearPendingAssign(2);
    EXPECT_TRUE(p.isModMapSlotEmpty(TIMBRE_BOTH, 2));
    EXPECT_EQ(rig_->pool.slotTable(1).quickAssignSlot_, -1);
}

}  // namespace
