// The gesture screen played on the running instrument (stepped board, every thread running):
// opened from the step page, the data knob turns the GESTURE control, and with the sequencer
// recording a NOTE press enters a note into the stopped sequence, which is then heard on the
// MIDI out; while the sequence plays and records, VEL held sets the velocity the notes go out
// with.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <set>

#include "sequencer/ScaleQuantiser.h"
#include "sequencer/SeqManager.h"
#include "tests/app/UiSeqPlayerFixture.h"
#include "ui/UiScreenSeqScreens.h"

namespace {

constexpr int STEP_PAGE = 30;
constexpr int GESTURE_SCREEN = 53;
constexpr int STEP_SECTION = 5;
constexpr int SEQ_REC_SWITCH = 60;
constexpr int SOFT1_SWITCH = 88;  // NOTE
constexpr int SOFT2_SWITCH = 90;  // VEL

// Two steps, the first with one note, as sequence 1 of bank 1, the one a fresh start selects.
void writeSequence() {
    SeqManager manager;
    auto banks = std::make_unique<SeqBanks>();
    manager.loadLibrary(*banks);
    Sequence& s = (*banks)[0].sequences[0];
    s.Length = 1;
    s.steps[0].notes[0] = SeqNote{48, 0.5f, 100, 0, 0, false, true};
    ASSERT_EQ(manager.saveSequence(0, 0, s, (*banks)[0].settings), 0);
}

class UiGesturePlayTest : public testsupport::UiSeqPlayerTest {
  protected:
    UiGesturePlayTest() : UiSeqPlayerTest({platform::Pacing::Stepped, writeSequence}) {}

    void openGestureScreen() {
        requests().progStateButton_.set(STEP_SECTION);
        press(requests().progStateRequest_);
        ASSERT_TRUE(screenBecomes(STEP_PAGE));
        soft(0);
        ASSERT_TRUE(screenBecomes(GESTURE_SCREEN));
        ASSERT_TRUE(instrument_.runUntil(
            [&] {
                return instrument_.system().engine.encoderTarget_.load() == &panel().seqGesture;
            },
            3000));
    }
    // Turns the data knob until the sequencer holds a gesture value above `least`; returns it.
    float turnAbove(float least) {
        for (int turn = 0; turn < 40; ++turn) {
            const float g = sequencer().settings().gestureValue.load();
            if (g > least) return g;
            turnDataKnob(3000);
        }
        return sequencer().settings().gestureValue.load();
    }
    void recordOn() {
        click(SEQ_REC_SWITCH);
        ASSERT_TRUE(instrument_.runUntil([&] { return sequencer().recordState() != 0; }, 3000));
    }
    // Note-ons on the DIN out: (pitch, velocity).
    std::multiset<std::pair<int, int>> noteOns() {
        std::multiset<std::pair<int, int>> notes;
        for (const snd_seq_event_t& ev : instrument_.takeDinOut())
            if (ev.type == SND_SEQ_EVENT_NOTEON && ev.data.note.velocity > 0)
                notes.insert({ev.data.note.note, ev.data.note.velocity});
        return notes;
    }
    bool heard(const std::function<bool(int pitch, int velocity)>& wanted, int limit = 8000) {
        return instrument_.runUntil(
            [&] {
                for (const auto& [pitch, velocity] : noteOns())
                    if (wanted(pitch, velocity)) return true;
                return false;
            },
            limit);
    }
};

TEST_F(UiGesturePlayTest, ANoteEnteredByGestureWhileStoppedIsHeardWhenTheSequencePlays) {
    openGestureScreen();
    auto& screen = at<ui::UiScreenSeqGesture>(GESTURE_SCREEN);
    const float g = turnAbove(0.3f);
    ASSERT_GT(g, 0.3f);
    const int pitch =
        quantizeToScale(liveCopyOf(sequencer().currentSequence()), 12 + static_cast<int>(84 * g));
    ASSERT_TRUE(untilOnPump([&] { return screen.noteWidget().value_ == pitch; }, 3000));

    recordOn();
    ASSERT_EQ(sequencer().playStep(), 0);
    click(SOFT1_SWITCH);  // NOTE pressed and released
    const SeqNote& entered = sequencer().currentSequence().steps[0].notes[0];
    ASSERT_TRUE(instrument_.runUntil(
        [&] {
            const SeqNote n = liveCopyOf(entered);
            return n.Active && n.Pitch == pitch;
        },
        3000));
    EXPECT_TRUE(instrument_.runUntil([&] { return sequencer().playStep() == 1; }, 3000))
        << "the play position moves on to the next step";
    click(SEQ_REC_SWITCH);
    ASSERT_TRUE(instrument_.runUntil([&] { return sequencer().recordState() == 0; }, 3000));

    instrument_.takeDinOut();
    instrument_.sendDin(testsupport::realtimeEvent(SND_SEQ_EVENT_START));
    EXPECT_TRUE(heard([&](int p, int) { return p == pitch; })) << "the entered note " << pitch;
    instrument_.sendDin(testsupport::realtimeEvent(SND_SEQ_EVENT_STOP));
}

TEST_F(UiGesturePlayTest, VelocityHeldWhilePlayingAndRecordingSetsTheVelocityHeard) {
    openGestureScreen();
    const float g = turnAbove(0.2f);
    ASSERT_GT(g, 0.2f);
    const int velocity = 1 + static_cast<int>(126 * g);
    ASSERT_NE(velocity, 100);

    instrument_.takeDinOut();
    instrument_.sendDin(testsupport::realtimeEvent(SND_SEQ_EVENT_START));
    ASSERT_TRUE(heard([](int p, int v) { return p == 48 && v == 100; }));
    recordOn();
    instrument_.board().setSwitch(SOFT2_SWITCH, true);  // VEL held
    EXPECT_TRUE(heard([&](int p, int v) { return p == 48 && v == velocity; }))
        << "the note goes out with velocity " << velocity;
    instrument_.board().setSwitch(SOFT2_SWITCH, false);
    instrument_.step(10);
    EXPECT_TRUE(instrument_.runUntil(
        [&] {
            return liveLoad(sequencer().currentSequence().steps[0].notes[0].Velocity) == velocity;
        },
        3000))
        << "the recorded step keeps it";
    instrument_.sendDin(testsupport::realtimeEvent(SND_SEQ_EVENT_STOP));
}

}  // namespace
