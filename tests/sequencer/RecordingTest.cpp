/*
 * Checks how played keys and parameter changes end up in the steps of the current sequence. Three
 * ways of recording are covered: live while playing, step by step with the transport stopped, and
 * into one step chosen on the step page. The tests set the mode first, feed in key events at known
 * ticks and then read the stored slots. In live recording the tick of the key decides both the
 * step and the offset from its beat, so the runTo calls between the keys are part of the input.
 */
#include <gtest/gtest.h>

#include "tests/sequencer/SequencerRig.h"

namespace {

constexpr int KEYBOARD = 0;
constexpr int DIN = 3;

// Looks the slot up in the current sequence on each call and returns a reference to the live data,
// not a copy.
const SeqNote& slotOf(SequencerRig& rig, int step, int slot) {
    return rig.seq->currentSequence().steps[step].notes[slot];
}

TEST(Recording, LiveNotesLandOnTheirStepWithOffsetAndHeldGate) {
    SequencerRig rig;
    rig.setRecordMode(1);
    rig.start(0);  // step k sounds at 96 (k + 1)
    rig.runTo(300);
    rig.seq->recordNoteOn(61, 90, KEYBOARD, 0);  // 12 ticks after step 2's beat
    rig.runTo(470);
    rig.seq->recordNoteOn(50, 70, DIN, 1);  // 10 ticks before step 4's beat
    rig.seq->recordNoteOff(50, DIN);
    rig.runTo(550);  // 2.6 steps after the first key went down
    rig.seq->recordNoteOff(61, KEYBOARD);

    const SeqNote& a = slotOf(rig, 2, 0);
    EXPECT_TRUE(a.Active);
    EXPECT_EQ(a.Pitch, 61);
    EXPECT_EQ(a.Velocity, 90);
    EXPECT_EQ(a.TimeOffset, 3);
    // Held from 300 to 550, 250 ticks or 2.6 steps, and stored as whole steps.
    EXPECT_FLOAT_EQ(a.GateLength, 3.0f);
    const SeqNote& b = slotOf(rig, 4, 0);
    EXPECT_TRUE(b.Active);
    EXPECT_EQ(b.Timbre, 1);
    // Ten ticks early is -2.5 units, and the fraction is dropped towards zero.
    EXPECT_EQ(b.TimeOffset, -2);
    // Pressed and released on the same tick: the gate gets a small minimum instead of zero.
    EXPECT_FLOAT_EQ(b.GateLength, 0.01f);
    EXPECT_TRUE(rig.seq->currentSequence().modified);

    // A note from a source that is not recorded leaves the steps alone.
    rig.seq->recordNoteOn(62, 90, 40, 0);
    // Tick 550 is 26 ticks before step 5's beat, so a recorded note would have landed there.
    EXPECT_FALSE(slotOf(rig, 5, 0).Active);
    EXPECT_FALSE(slotOf(rig, 6, 0).Active);
}

TEST(Recording, QuantisedPitchAndTime) {
    SequencerRig rig;
    Sequence& s = rig.seq->currentSequence();
    s.Scale = 1;
    rig.setRecordMode(1);
    rig.seq->settings().quantisePitch.store(true);
    rig.seq->settings().recordTimeQuantise.store(3);  // whole steps
    rig.start(0);
    rig.runTo(300);
    rig.seq->recordNoteOn(61, 90, KEYBOARD, 0);  // offset 3: on the beat
    rig.runTo(370);
    rig.seq->recordNoteOn(66, 90, KEYBOARD, 0);  // offset 20 after step 2: the next step
    // The scale can move a pitch either way: 61 goes up to 62, and 66 goes down to 65.
    EXPECT_EQ(slotOf(rig, 2, 0).Pitch, 62);
    EXPECT_EQ(slotOf(rig, 2, 0).TimeOffset, 0);
    // The second key came 82 ticks after step 2's beat, past the middle of the step, so it belongs
    // to step 3 and must not leave a note here.
    EXPECT_FALSE(slotOf(rig, 2, 1).Active);
    EXPECT_EQ(slotOf(rig, 3, 0).Pitch, 65);
    EXPECT_EQ(slotOf(rig, 3, 0).TimeOffset, 0);
}

TEST(Recording, ReplaceModeClearsTheStepOnItsFirstNote) {
    for (const bool filter : {false, true}) {
        SequencerRig rig;
        Sequence& s = rig.seq->currentSequence();
        s.steps[5].notes[0] = note(60);
        s.steps[5].notes[1] = note(64, 0.5f, 100, 0, 1);
        rig.setRecordMode(2);
        rig.seq->settings().timbreFilter.store(filter);
        rig.start(0);
        rig.runTo(580);  // step 5 sounded at 576
        rig.seq->recordNoteOn(70, 100, KEYBOARD, 1);
        // Falls on the same step in the same pass, so it must join the first note and not clear
        // the step again.
        rig.seq->recordNoteOn(72, 100, KEYBOARD, 1);
        const SeqStep& st = rig.seq->currentSequence().steps[5];
        if (filter) {
            // Only the timbre-B note made room.
            EXPECT_EQ(st.notes[0].Pitch, 60);
            EXPECT_TRUE(st.notes[0].Active);
            // Clearing by timbre freed slot 1 only; slot 0 keeps its timbre-A note, so the new
            // notes take slots 1 and 2.
            EXPECT_EQ(st.notes[1].Pitch, 70);
            EXPECT_EQ(st.notes[2].Pitch, 72);
        } else {
            EXPECT_EQ(st.notes[0].Pitch, 70);
            EXPECT_EQ(st.notes[1].Pitch, 72);
            EXPECT_TRUE(st.notes[1].Active);
        }
    }
}

TEST(Recording, AddModeFullStepFallsBackToRoundRobin) {
    SequencerRig rig;
    for (int k = 0; k < 8; ++k) rig.seq->currentSequence().steps[2].notes[k] = note(30 + k);
    rig.setRecordMode(1);
    rig.start(0);
    rig.runTo(300);
    rig.seq->recordNoteOn(90, 100, KEYBOARD, 0);  // leans late: the next step has room
    rig.runTo(288 + 48);
    rig.seq->recordNoteOn(91, 100, KEYBOARD, 0);
    EXPECT_EQ(slotOf(rig, 3, 0).Pitch, 90);
    // The note keeps its time although it changes step: 21 units before step 3's beat at 384 is
    // 384 - 84 = 300, the tick at which it was played.
    EXPECT_EQ(slotOf(rig, 3, 0).TimeOffset, 3 - 24);
    EXPECT_EQ(slotOf(rig, 3, 1).Pitch, 91);
}

TEST(Recording, StepRecordingOfAChordAdvancesOnTheLastRelease) {
    SequencerRig rig;
    rig.setRecordMode(1);
    // The transport was never started, so the keys are recorded step by step and the releases move
    // the position.
    rig.runTo(10);
    for (int n : {60, 64, 67}) rig.seq->recordNoteOn(n, 100, KEYBOARD, 0);
    rig.seq->recordNoteOff(64, KEYBOARD);
    rig.seq->recordNoteOff(60, KEYBOARD);
    // One key of the chord is still down. Advancing on the first release would split a chord that
    // is let go unevenly.
    EXPECT_EQ(rig.seq->positions()[0].step, 0);
    rig.seq->recordNoteOff(67, KEYBOARD);
    EXPECT_EQ(rig.seq->positions()[0].step, 1);
    for (int k = 0; k < 3; ++k) EXPECT_TRUE(slotOf(rig, 0, k).Active);
    EXPECT_EQ(slotOf(rig, 0, 2).Pitch, 67);
    rig.seq->recordNoteOn(72, 100, KEYBOARD, 0);
    rig.seq->recordNoteOff(72, KEYBOARD);
    EXPECT_EQ(slotOf(rig, 1, 0).Pitch, 72);
    EXPECT_EQ(rig.seq->positions()[0].step, 2);
}

TEST(Recording, StepPageInputModes) {
    SequencerRig rig;
    SequencerSettings& set = rig.seq->settings();
    rig.seq->currentSequence().steps[6].notes[4] = note(20);
    set.recordStep.store(6);
    set.stepInputMode.store(1);
    // Ten notes for eight slots: the ninth and tenth, 48 and 49, start again at slots 0 and 1.
    for (int n = 0; n < 10; ++n) rig.seq->recordNoteOn(40 + n, 100, KEYBOARD, 0);
    const SeqStep& st = rig.seq->currentSequence().steps[6];
    EXPECT_EQ(st.notes[0].Pitch, 48);  // wrapped round the eight slots
    EXPECT_EQ(st.notes[1].Pitch, 49);
    EXPECT_EQ(st.notes[4].Pitch, 44);  // the old note was cleared first

    set.stepInputMode.store(2);
    // Bits 5 and 7 are set, so one key fills both of these slots, in the coin-toss notes because
    // the lane flag is on.
    set.slotMask.store(0b1010'0000);
    set.recordLane.store(true);
    rig.seq->recordNoteOn(77, 100, KEYBOARD, 1);
    // The first key moved the input mode from 2 to 3, and in that state this one is ignored: both
    // slots keep 77.
    rig.seq->recordNoteOn(78, 100, KEYBOARD, 1);
    EXPECT_EQ(st.coinTossNotes[5].Pitch, 77);
    EXPECT_EQ(st.coinTossNotes[7].Pitch, 77);
    EXPECT_FALSE(st.coinTossNotes[6].Active);
    EXPECT_EQ(set.stepInputMode.load(), 3);
}

TEST(Recording, ANewlyArmedStepFillsFromItsFirstSlotAndThePlayStepIsPublished) {
    SequencerRig rig;
    SequencerSettings& set = rig.seq->settings();
    rig.seq->currentSequence().Length = 15;
    set.recordStep.store(2);
    set.stepInputMode.store(1);
    for (int n = 0; n < 3; ++n) rig.seq->recordNoteOn(50 + n, 100, KEYBOARD, 0);
    // The step page arms another step: its first note goes to slot 0 and clears the step.
    set.stepInputRestart.store(true);
    set.recordStep.store(9);
    // The request flag is picked up in a pass of the sequencer, so one has to run before the next
    // key.
    rig.step(1);
    rig.seq->recordNoteOn(70, 100, KEYBOARD, 0);
    const SeqStep& st = rig.seq->currentSequence().steps[9];
    EXPECT_EQ(st.notes[0].Pitch, 70);
    EXPECT_FALSE(st.notes[3].Active);
    EXPECT_FALSE(set.stepInputRestart.load());

    // A play-position request is taken at the next pass and published to the page.
    rig.seq->requestPlayPosition(7, 0);
    rig.step(2);
    EXPECT_EQ(rig.seq->positions()[0].step, 7);
    // One pass takes the position over and the next one publishes it, so the page sees it a pass
    // later.
    rig.step(3);
    EXPECT_EQ(rig.seq->playStep(), 7);
    // The last step is 63. Two passes follow, enough for the request to be taken and published if
    // it were accepted.
    rig.seq->requestPlayPosition(64, 0);  // outside the record: ignored
    rig.step(4);
    rig.step(5);
    EXPECT_EQ(rig.seq->playStep(), 7);
}

TEST(Recording, NinthParameterReusesTheFirstLane) {
    SequencerRig rig;
    SequencerSettings& set = rig.seq->settings();
    set.stepInputMode.store(1);
    set.recordStep.store(4);
    // Parameters 10 to 17 take lanes 0 to 7 in order, which leaves no lane free for a ninth.
    for (int p = 0; p < 8; ++p) rig.seq->recordParameter(10 + p, p);
    Sequence& s = rig.seq->currentSequence();
    s.steps[20].ParamRecord[0] = 33;
    rig.seq->recordParameter(10, 55);  // an assigned parameter keeps its lane
    EXPECT_EQ(s.steps[4].ParamRecord[0], 55);
    rig.seq->recordParameter(90, 127);
    EXPECT_EQ(s.ParamRecordLane[0], 90);
    EXPECT_EQ(s.steps[4].ParamRecord[0], 127);
    // The value 33 belonged to parameter 10. Once the lane changes hands it has to go from every
    // other step as well, or it would be played as a value of parameter 90.
    EXPECT_EQ(s.steps[20].ParamRecord[0], -1);
    EXPECT_EQ(s.steps[4].ParamRecord[1], 1);

    // Armed recording with erase held frees the parameter's lane.
    set.stepInputMode.store(0);
    set.paramRecordArmed.store(true);
    set.eraseHeld.store(true);
    rig.seq->recordParameter(11, 0);
    EXPECT_EQ(s.ParamRecordLane[1], -1);
    EXPECT_EQ(s.steps[4].ParamRecord[1], -1);
}

TEST(Recording, UndoRestoresNotesButKeepsParameterValues) {
    SequencerRig rig;
    Sequence& s = rig.seq->currentSequence();
    s.steps[1].notes[0] = note(50);
    s.steps[40].notes[3] = note(51);
    rig.setRecordMode(2);
    EXPECT_TRUE(rig.seq->undoValid());
    // Written straight into the steps, standing for what a recording would change after the copy
    // was taken on entering the record mode.
    s.steps[1].notes[0] = note(70);
    s.steps[40].notes[3].Active = false;
    s.steps[63].notes[7] = note(71);
    s.steps[2].coinTossNotes[0] = note(72);
    s.steps[2].ParamRecord[3] = 44;
    EXPECT_TRUE(rig.seq->undoRecording());
    EXPECT_EQ(s.steps[1].notes[0].Pitch, 50);
    EXPECT_TRUE(s.steps[40].notes[3].Active);
    EXPECT_FALSE(s.steps[63].notes[7].Active);
    // The copy covers the normal notes only: the coin-toss note added since stays, as does the
    // parameter value.
    EXPECT_TRUE(s.steps[2].coinTossNotes[0].Active);
    EXPECT_EQ(s.steps[2].ParamRecord[3], 44);

    // An edit outside recording makes the copy stale.
    rig.setRecordMode(0);
    // Once the notes differ from the state the copy belongs to, restoring it would wipe out this
    // edit, so the undo is refused.
    rig.seq->toggleNote(3, 0, 0);
    EXPECT_FALSE(rig.seq->undoValid());
    EXPECT_FALSE(rig.seq->undoRecording());
}

}  // namespace
