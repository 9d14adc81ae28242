// The gesture screen over a real sequencer (its router passes run by hand): opened from the step
// page, the values the control stands for, and what a column's release writes into the step at
// the play position of a stopped, recording sequencer.
#include <gtest/gtest.h>

#include <string>

#include "midi/MidiScheduler.h"
#include "platform/Framebuffer.h"
#include "sequencer/Sequencer.h"
#include "tests/support/ReferenceImage.h"
#include "tests/ui/UiMainFixture.h"
#include "ui/UiDisplay.h"
#include "ui/UiScreenProgPages.h"
#include "ui/UiScreenSeqScreens.h"

namespace {

using ui::UiScreenSeqGesture;

constexpr int GESTURE_SCREEN = 53;
constexpr int STEP_PAGE = 30;

class UiGestureScreenTest : public uitest::UiMainWithEngineTest {
  protected:
    void SetUp() override {
        UiMainWithEngineTest::SetUp();
        ui_->sequencer_ = &sequencer_;
        screen_ = static_cast<UiScreenSeqGesture*>(ui_->screen(GESTURE_SCREEN));
        ui_->homePage()->showStepPage();
        pump();
        soft(0);  // the step page's GESTURE
        ASSERT_EQ(ui_->currentScreen(), GESTURE_SCREEN);
    }
    void pump() { ui_->pumpOnce(); }
    void soft(int i) {
        ui_->requests_.softButtonPressed_[i].raise();
        pump();
    }
    void release(int i) {
        ui_->requests_.softButtonReleased_[i].raise();
        pump();
    }
    // The control turned to a value, as the data knob leaves it and the engine's parameter
    // pass hands it to the sequencer.
    void turn(float value) {
        panel_->seqGesture.setValue(value);
        sequencer_.settings().gestureValue.store(panel_->seqGesture.displayValue());
    }
    // A column pressed and released, then the router's next pass.
    void record(int column) {
        soft(column);
        release(column);
        routerPass();
    }
    void routerPass() { sequencer_.update(++tick_); }
    static std::string text(lv_obj_t* label) { return lv_label_get_text(label); }
    SeqStep& step(int i) { return sequencer_.currentSequence().steps[i]; }
    int playStep() const { return sequencer_.positions()[0].step; }

    MidiScheduler scheduler_;
    Sequencer sequencer_{scheduler_};
    UiScreenSeqGesture* screen_ = nullptr;
    std::uint32_t tick_ = 0;
};

TEST_F(UiGestureScreenTest, ShowsWhatTheControlStandsForInTheSequencesScale) {
    // D major: note 12 (C) moves up to C#, 96 to 97.
    Sequence& s = sequencer_.currentSequence();
    s.Scale = 1;
    s.ScaleRoot = 62;
    struct Case {
        float value;
        int note;
        const char* velocity;
        const char* percent;
    };
    for (const Case& c :
         {Case{1.0f, 97, "127", "100"}, Case{0.5f, 54, "64", "50"}, Case{0.0f, 13, "1", "0"}}) {
        turn(c.value);
        pump();
        EXPECT_EQ(screen_->noteWidget().value_, c.note) << c.value;
        EXPECT_EQ(text(screen_->velocityLabel()), c.velocity) << c.value;
        EXPECT_EQ(text(screen_->gateLabel()), c.percent) << c.value;
    }
    // An unchanged control draws nothing.
    const int draws = screen_->drawCount();
    pump();
    pump();
    EXPECT_EQ(screen_->drawCount(), draws);
    EXPECT_EQ(text(screen_->promptLabel()), "PRESS A\nSOFT BUTTON\nTO RECORD");
    EXPECT_EQ(text(screen_->columnTitle(2)), "GATE LENGTH");
}

TEST_F(UiGestureScreenTest, ShowingItPutsTheControlUnderTheDataKnobAndGestureReturns) {
    EXPECT_EQ(engine_->encoderTarget_.load(), &panel_->seqGesture);
    EXPECT_TRUE(screen_->softButtonPressed(0));
    soft(1);
    EXPECT_EQ(sequencer_.settings().gestureTargets.load(), UiScreenSeqGesture::PITCH);
    soft(0);  // GESTURE: back to the step page; the held column's target ends with the screen
    EXPECT_EQ(ui_->currentScreen(), STEP_PAGE);
    EXPECT_EQ(sequencer_.settings().gestureTargets.load(), 0);
    EXPECT_NE(engine_->encoderTarget_.load(), &panel_->seqGesture);
}

TEST_F(UiGestureScreenTest, NoteColumnEntersNotesStepByStepWhileStoppedAndRecording) {
    sequencer_.setRecordState(1);
    turn(0.5f);
    pump();
    record(1);
    EXPECT_EQ(playStep(), 1) << "the play position moves on one step";
    const SeqNote& first = step(0).notes[0];
    EXPECT_TRUE(first.Active);
    EXPECT_EQ(first.Pitch, 12 + 42);
    EXPECT_EQ(first.Velocity, sequencer_.settings().defaultVelocity.load());
    EXPECT_FALSE(screen_->applyPending_);
    EXPECT_EQ(sequencer_.settings().gestureTargets.load(), 0);

    turn(1.0f);
    pump();
    record(1);
    EXPECT_EQ(playStep(), 2);
    EXPECT_EQ(step(1).notes[0].Pitch, 96);
    EXPECT_TRUE(sequencer_.currentSequence().modified);
}

TEST_F(UiGestureScreenTest,
       ReplaceRecordingReplacesTheEditedTimbresNotesAndAFullStepTakesSlotZero) {
    // Record state 2 with no key held: the step's notes of timbre A go first.
    for (int k = 0; k < 3; ++k) step(0).notes[k] = SeqNote{40 + k, 0.5f, 90, 0, 0, false, true};
    sequencer_.setRecordState(2);
    turn(0.25f);
    record(1);
    int active = 0;
    for (const SeqNote& n : step(0).notes) active += n.Active ? 1 : 0;
    EXPECT_EQ(active, 1);
    EXPECT_EQ(step(0).notes[0].Pitch, 12 + 21);

    // Adding (record state 1) to a step whose eight slots are all active: slot 0 is overwritten.
    sequencer_.setRecordState(1);
    for (int k = 0; k < 8; ++k) step(1).notes[k] = SeqNote{50 + k, 0.5f, 90, 0, 0, false, true};
    turn(1.0f);
    record(1);
    EXPECT_EQ(step(1).notes[0].Pitch, 96);
    EXPECT_EQ(step(1).notes[1].Pitch, 51);
}

TEST_F(UiGestureScreenTest, VelocityAndGateReachOnlyActiveNotesOfTheEditedTimbre) {
    sequencer_.setRecordState(1);
    sequencer_.settings().editTimbre.store(0);
    SeqStep& s = step(0);
    s.notes[0] = SeqNote{60, 0.5f, 90, 0, 0, false, true};
    s.notes[1] = SeqNote{62, 0.5f, 90, 0, 1, false, true};   // timbre B
    s.notes[2] = SeqNote{64, 0.5f, 90, 0, 0, false, false};  // inactive
    turn(0.5f);
    record(2);
    turn(0.25f);
    record(3);
    EXPECT_EQ(s.notes[0].Velocity, 64);
    EXPECT_FLOAT_EQ(s.notes[0].GateLength, 0.25f);
    EXPECT_EQ(s.notes[1].Velocity, 90);
    EXPECT_FLOAT_EQ(s.notes[1].GateLength, 0.5f);
    EXPECT_EQ(s.notes[2].Velocity, 90);
    EXPECT_EQ(playStep(), 0) << "only a new note moves the play position";
}

TEST_F(UiGestureScreenTest, NothingIsWrittenWhileNotRecordingOrWhilePlayingOrWithNoColumnHeld) {
    turn(0.75f);
    pump();
    record(1);  // not recording
    EXPECT_FALSE(step(0).notes[0].Active);

    sequencer_.setRecordState(1);
    routerPass();
    routerPass();  // the control turned with no column held: display only
    EXPECT_FALSE(step(0).notes[0].Active);

    sequencer_.settings().playRequest.store(true);  // playing: the release writes nothing
    soft(1);
    release(1);
    sequencer_.settings().playRequest.store(false);
    routerPass();
    EXPECT_FALSE(step(0).notes[0].Active);
    EXPECT_FALSE(sequencer_.currentSequence().modified);
}

TEST_F(UiGestureScreenTest, HeldColumnsLookFocusedAndEachReleaseEndsOnlyItsOwn) {
    turn(0.5f);
    pump();
    soft(1);
    soft(2);
    EXPECT_EQ(sequencer_.settings().gestureTargets.load(),
              UiScreenSeqGesture::PITCH | UiScreenSeqGesture::VELOCITY);
    ui::refreshDisplayNow();
    EXPECT_TRUE(testsupport::matchesReference(platform::framebuffer(), "ui/gesture_held"));
    release(2);
    EXPECT_EQ(sequencer_.settings().gestureTargets.load(), UiScreenSeqGesture::PITCH);
    release(1);
    EXPECT_EQ(sequencer_.settings().gestureTargets.load(), 0);
    ui::refreshDisplayNow();
    EXPECT_TRUE(testsupport::matchesReference(platform::framebuffer(), "ui/gesture_idle"));
}

}  // namespace
