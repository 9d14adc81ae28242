#include <gtest/gtest.h>

#include "tests/sequencer/SequencerRig.h"

namespace {

TEST(Editing, ToggleFillsANeverUsedSlotThenSwitchesIt) {
    SequencerRig rig;
    const SeqNote& n = rig.seq->currentSequence().steps[9].notes[3];
    rig.seq->toggleNote(9, 3, 0);
    EXPECT_TRUE(n.Active);
    EXPECT_EQ(n.Pitch, 60);
    EXPECT_EQ(n.Velocity, 100);
    EXPECT_FLOAT_EQ(n.GateLength, 0.5f);
    EXPECT_EQ(n.Timbre, 0);
    rig.seq->currentSequence().steps[9].notes[3].Pitch = 65;
    rig.seq->currentSequence().steps[9].notes[3].Velocity = 20;
    rig.seq->toggleNote(9, 3, 0);
    EXPECT_FALSE(n.Active);
    rig.seq->toggleNote(9, 3, 0);
    EXPECT_EQ(n.Pitch, 65);
    EXPECT_EQ(n.Velocity, 20);

    rig.seq->currentSequence().steps[9].notes[3].Pitch = 0;  // set to 0 by hand: refilled
    rig.seq->toggleNote(9, 3, 0);
    EXPECT_EQ(n.Pitch, 60);
    EXPECT_EQ(n.Velocity, 100);

    rig.seq->toggleNote(2, 7, 1);
    EXPECT_TRUE(rig.seq->currentSequence().steps[2].coinTossNotes[7].Active);
    rig.seq->toggleNote(64, 0, 0);
    rig.seq->toggleNote(0, 8, 0);
    rig.seq->toggleNote(-1, 0, 0);
    EXPECT_TRUE(rig.seq->currentSequence().modified);
}

// The router writes a tempo it is asked for into the sequence (clamped); only a change is an
// edit, so a tempo asked for again marks nothing.
TEST(Editing, AStoredTempoIsAnEditOnlyWhenItChanges) {
    SequencerRig rig;
    const Sequence& s = rig.seq->currentSequence();
    rig.seq->storeTempo(120.0f);
    EXPECT_FALSE(s.modified);
    rig.seq->storeTempo(400.0f);
    EXPECT_EQ(s.BPM, 300.0f);
    EXPECT_TRUE(s.modified);
}

TEST(Editing, StepInputWhilePlayingAdvancesBySize) {
    SequencerRig rig;
    Sequence& s = rig.seq->currentSequence();
    for (int i = 0; i < 16; ++i) s.steps[i].notes[0] = note(40 + i);
    rig.seq->settings().stepAdvanceSize.store(2);
    rig.start(0);
    rig.runTo(200);  // step 1 current
    rig.seq->handleStepInput(0);
    rig.runTo(201);
    EXPECT_EQ(rig.seq->positions()[0].step, 5);
    rig.runTo(300);
    // Step 5 belongs to the beat that has passed; the next beat plays step 6.
    const auto ons = rig.ons();
    ASSERT_EQ(ons.size(), 3u);
    EXPECT_EQ(ons[2], (std::pair<std::uint32_t, int>{288, 46}));
}

TEST(Editing, ManualStepWhileStoppedIsHeardAndEnds) {
    SequencerRig rig;
    rig.seq->currentSequence().steps[1].notes[2] = note(70, 1.0f);
    rig.seq->currentSequence().steps[1].notes[5] = note(74, 0.5f, 100, 0, 1);
    rig.runTo(50);
    rig.seq->handleStepInput(0);
    rig.runTo(300);
    EXPECT_EQ(rig.seq->positions()[0].step, 1);
    const std::vector<SentEvent> n = rig.notes();
    ASSERT_EQ(n.size(), 4u);
    EXPECT_EQ(n[0].kind, MidiEventKind::NoteOn);
    EXPECT_EQ(n[0].tick, 51u);
    EXPECT_EQ(n[0].channel, 2);
    EXPECT_EQ(n[1].channel, 13);
    EXPECT_EQ(n[3].kind, MidiEventKind::NoteOff);

    rig.seq->handleStepInput(1);
    rig.runTo(301);
    EXPECT_EQ(rig.seq->positions()[0].step, 0);
    rig.seq->handleStepInput(1);  // backward from the first step wraps to the last
    rig.runTo(302);
    EXPECT_EQ(rig.seq->positions()[0].step, 15);
}

// A gesture column released on the stopped sequencer's screen: the request for the held
// targets, which the router's next pass applies.
void releaseGesture(SequencerRig& rig) {
    rig.seq->requestGestureApply(rig.seq->settings().gestureTargets.load());
    rig.step(rig.tick + 1);
}

TEST(Editing, GestureValuesWriteTheCurrentStep) {
    SequencerRig rig;
    SequencerSettings& set = rig.seq->settings();
    Sequence& s = rig.seq->currentSequence();
    s.Scale = 1;  // major from 60
    set.gestureTargets.store(1);
    set.gestureValue.store(0.5f);  // 12 + 42 = 54, moved into the scale: 53
    releaseGesture(rig);
    EXPECT_FALSE(s.steps[0].notes[0].Active);  // recording off: nothing
    EXPECT_EQ(rig.seq->positions()[0].step, 0);

    rig.setRecordMode(1);
    releaseGesture(rig);
    EXPECT_EQ(s.steps[0].notes[0].Pitch, 53);
    EXPECT_EQ(rig.seq->positions()[0].step, 1);  // stopped: the position steps on

    set.editTimbre.store(2);
    set.gestureValue.store(1.0f);
    releaseGesture(rig);
    EXPECT_EQ(s.steps[1].notes[0].Pitch, 96);
    EXPECT_EQ(s.steps[1].notes[0].Timbre, 0);
    EXPECT_EQ(s.steps[1].notes[1].Timbre, 1);

    s.steps[2].notes[0] = note(60);
    s.steps[2].notes[1] = note(61, 0.5f, 100, 0, 1);
    set.editTimbre.store(1);
    set.gestureTargets.store(2 | 4);
    set.gestureValue.store(0.25f);
    releaseGesture(rig);
    EXPECT_EQ(s.steps[2].notes[0].Velocity, 100);
    EXPECT_EQ(s.steps[2].notes[1].Velocity, 32);
    EXPECT_FLOAT_EQ(s.steps[2].notes[1].GateLength, 0.25f);
}

TEST(Editing, LiveGestureChangesNotesJustBeforeTheySound) {
    SequencerRig rig;
    Sequence& s = rig.seq->currentSequence();
    for (int i = 0; i < 16; ++i) s.steps[i].notes[0] = note(60);
    rig.setRecordMode(1);
    rig.start(0);
    rig.runTo(400);
    rig.seq->settings().gestureTargets.store(2);
    rig.seq->settings().gestureValue.store(1.0f);
    rig.runTo(800);
    for (const SentEvent& e : rig.notes()) {
        if (e.kind != MidiEventKind::NoteOn) continue;
        EXPECT_EQ(e.velocity, e.tick <= 384 ? 100 : 127) << e.tick;
    }
    EXPECT_EQ(s.steps[6].notes[0].Velocity, 127);
    EXPECT_EQ(s.steps[12].notes[0].Velocity, 100);  // not reached yet
}

TEST(Editing, ErasingWhilePlayingRemovesNotesAsTheyComeUp) {
    SequencerRig rig;
    Sequence& s = rig.seq->currentSequence();
    for (int i = 0; i < 16; ++i) s.steps[i].notes[0] = note(60 + i);
    rig.setRecordMode(1);
    rig.start(0);
    rig.runTo(300);
    rig.seq->settings().eraseHeld.store(true);
    rig.runTo(700);
    rig.seq->settings().eraseHeld.store(false);
    rig.runTo(1000);
    std::vector<int> played;
    for (const auto& on : rig.ons()) played.push_back(on.second - 60);
    EXPECT_EQ(played, (std::vector<int>{0, 1, 2, 7, 8, 9}));
    for (int i = 3; i <= 6; ++i) EXPECT_FALSE(s.steps[i].notes[0].Active) << i;
}

TEST(Editing, PianoRollFollowsTheWindow) {
    SequencerRig rig;
    Sequence& s = rig.seq->currentSequence();
    s.steps[0].notes[0] = note(12);
    s.steps[0].notes[1] = note(96);
    s.steps[0].notes[2] = note(97);  // past the last of 85 cells
    s.steps[0].notes[3] = note(11);  // below the lowest
    s.steps[1].notes[0] = note(40);
    s.steps[9].notes[0] = note(50);
    PianoRollModel roll;
    rig.seq->setPianoRoll(&roll);
    rig.seq->rebuildPianoRoll();
    EXPECT_TRUE(roll.dirty.load());
    int set0 = 0;
    for (int c = 0; c < PianoRollModel::CELLS; ++c) set0 += roll.cell(0, c);
    EXPECT_EQ(set0, 2);
    EXPECT_EQ(roll.cell(0, 0), 1);
    EXPECT_EQ(roll.cell(0, 84), 1);
    EXPECT_EQ(roll.cell(1, 28), 1);

    rig.start(0);
    rig.runTo(200);  // one step on
    EXPECT_EQ(roll.cell(0, 28), 1);
    EXPECT_EQ(roll.cell(8, 38), 1);  // step 9 came into the window
}

// A screen hands its model over from another thread: the router takes it at its next pass and
// fills it whole; a null offer stops all writes into the model.
TEST(Editing, PianoRollOfferedIsTakenAtTheNextPass) {
    SequencerRig rig;
    rig.seq->currentSequence().steps[0].notes[0] = note(60);
    PianoRollModel roll;
    rig.seq->requestPianoRoll(&roll);
    EXPECT_FALSE(roll.dirty.load());
    rig.step(1);
    EXPECT_TRUE(roll.dirty.load());
    EXPECT_EQ(roll.cell(0, 48), 1);

    rig.seq->requestPianoRoll(nullptr);
    rig.step(2);
    roll.dirty.store(false);
    rig.start(3);
    rig.runTo(400);
    EXPECT_FALSE(roll.dirty.load());
}

TEST(Editing, LengthEditsNowOrAtTheEnd) {
    SequencerRig rig;
    Sequence& s = rig.seq->currentSequence();
    s.Length = 0;
    rig.seq->editLength(SequenceLengthEdit::Halve);
    EXPECT_EQ(s.Length, 0);  // a sequence keeps one step
    rig.seq->editLength(SequenceLengthEdit::Double);
    rig.seq->editLength(SequenceLengthEdit::Double);
    EXPECT_EQ(s.Length, 3);

    s.Length = 7;
    for (int i = 0; i < 8; ++i) s.steps[i].notes[0] = note(60 + i);
    rig.start(0);
    rig.runTo(200);
    rig.seq->editLength(SequenceLengthEdit::HalveAndClear);
    EXPECT_EQ(s.Length, 7);  // playing: waits for the end of the sequence
    rig.runTo(96 * 14 + 10);
    EXPECT_EQ(s.Length, 3);
    EXPECT_FALSE(s.steps[5].notes[0].Active);
    std::vector<int> played;
    for (const auto& on : rig.ons()) played.push_back(on.second - 60);
    EXPECT_EQ(played, (std::vector<int>{0, 1, 2, 3, 4, 5, 6, 7, 0, 1, 2, 3, 0, 1}));
}

}  // namespace
