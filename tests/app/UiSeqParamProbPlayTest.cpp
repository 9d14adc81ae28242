// The step page's sub-pages played on the running instrument (stepped board, every thread
// running) while the sequencer plays four sixteenths: a knob recorded into a parameter lane and
// played back, then cleared from the parameter-recording screen; a step's gate chance set to
// 0 % on the probability page, after which that step never plays; the length and direction
// changed on the settings page, which change what plays.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <set>
#include <vector>

#include "engine/VoiceFrame.h"
#include "sequencer/LiveWords.h"
#include "sequencer/SeqManager.h"
#include "tests/app/UiSeqPlayerFixture.h"
#include "ui/UiScreenProgStep.h"
#include "ui/UiScreenSeqParamRec.h"
#include "ui/UiScreenSeqProb.h"

namespace {

constexpr int STEP_PAGE = 30;
constexpr int PROB_PAGE = 50;
constexpr int SETTINGS_PAGE = 51;
constexpr int PARAM_REC = 55;
constexpr int STEP_SECTION = 5;
constexpr int SEQ_REC_SWITCH = 60;
constexpr int FIRST_STEP_SWITCH = 104;
constexpr int OSC1_LEVEL_POT = 26;
constexpr int PITCHES[] = {60, 64, 67, 72};

// Four sixteenths as sequence 1 of bank 1, the one a fresh start selects.
void writeSequence() {
    testsupport::writeFirstSequence(PITCHES);
}

class UiSeqSubPagesPlayTest : public testsupport::UiSeqPlayerTest {
  protected:
    UiSeqSubPagesPlayTest() : UiSeqPlayerTest({platform::Pacing::Stepped, writeSequence}) {}

    ui::UiScreenProgStep& stepPage() { return at<ui::UiScreenProgStep>(STEP_PAGE); }
    Sequence& sequence() { return sequencer().currentSequence(); }
    void openStepPage() {
        requests().progStateButton_.set(STEP_SECTION);
        press(requests().progStateRequest_);
        ASSERT_TRUE(screenBecomes(STEP_PAGE));
    }
    // Note-ons on the DIN out since the last call, in order.
    std::vector<int> notesPlayed() {
        std::vector<int> notes;
        for (const snd_seq_event_t& ev : instrument_.takeDinOut())
            if (ev.type == SND_SEQ_EVENT_NOTEON && ev.data.note.velocity > 0)
                notes.push_back(ev.data.note.note);
        return notes;
    }
    // The next `count` notes played, in order.
    std::vector<int> nextNotes(std::size_t count) {
        notesPlayed();
        std::vector<int> notes;
        instrument_.runUntil(
            [&] {
                for (int n : notesPlayed()) notes.push_back(n);
                return notes.size() >= count;
            },
            12000);
        return notes;
    }
    // MIDI Start on the DIN input, then played until all four notes were heard.
    void play() {
        instrument_.takeDinOut();
        instrument_.sendDin(testsupport::realtimeEvent(SND_SEQ_EVENT_START));
        std::set<int> heard;
        ASSERT_TRUE(instrument_.runUntil(
            [&] {
                for (int n : notesPlayed()) heard.insert(n);
                return heard.size() == 4;
            },
            8000));
    }
    void stop() { instrument_.sendDin(testsupport::realtimeEvent(SND_SEQ_EVENT_STOP)); }
    // The lane that holds a controller, or -1.
    int laneOf(int controller) {
        for (int i = 0; i < SEQ_PARAM_LANE_COUNT; ++i)
            if (liveLoad(sequence().ParamRecordLane[i]) == controller) return i;
        return -1;
    }
    struct KnobLane {
        int controller = NO_MIDI_CONTROLLER;
        int lane = -1;
    };
    // PARAM REC opened from the step page (recording armed), the sequence played, REC on and
    // the oscillator 1 level knob moved until a lane holds its controller.
    void recordKnobIntoLane(KnobLane& knob) {
        knob.controller = panel().mixerOsc1.midiController_;
        ASSERT_NE(knob.controller, NO_MIDI_CONTROLLER);
        instrument_.playableSound();
        instrument_.pot(OSC1_LEVEL_POT, 0);
        instrument_.step(30);
        openStepPage();
        soft(1);
        ASSERT_TRUE(screenBecomes(PARAM_REC));
        ASSERT_TRUE(sequencer().settings().paramRecordArmed.load());
        play();
        click(SEQ_REC_SWITCH);
        ASSERT_TRUE(instrument_.runUntil(
            [&] { return sequencer().settings().recordMode.load() != 0; }, 3000));
        instrument_.pot(OSC1_LEVEL_POT, 14000);
        // The knob takes the first free lane; the expression input, still settling after
        // start-up, may take one before it.
        ASSERT_TRUE(instrument_.runUntil(
            [&] {
                knob.lane = laneOf(knob.controller);
                return knob.lane >= 0;
            },
            3000));
    }
    // One encoder step down the shown page's rows (two counts in one move), waited for until
    // the focus moved.
    void encoderDown() {
        BaseElement* before = focused();
        const std::uint16_t at = panel().encoderPosition_.load();
        instrument_.board().setEncoder(static_cast<std::uint16_t>(at + 2));
        instrument_.runUntil([&] { return focused() != before; }, 3000);
        instrument_.step(50);
    }
    BaseElement* focused() { return instrument_.system().engine.encoderTarget_.load(); }
    float oscLevel() { return panel().mixerOsc1.timbreDisplayValue(0); }
    // The oscillator 1 level word of the first voice sounding now (-1 when none does).
    int oscLevelWordNow() {
        const unsigned voices = instrument_.soundingVoices();
        for (int v = 0; v < 8; ++v)
            if ((voices & (1u << v)) != 0)
                return instrument_.board().voiceWord(23, v, VoiceWord::OSC1_LEVEL);
        return -1;
    }
    // The same, waited for until the sequence sounds a voice (-1 when none does).
    int soundingOscLevelWord() {
        int word = -1;
        instrument_.runUntil(
            [&] {
                word = oscLevelWordNow();
                return word >= 0;
            },
            3000);
        return word;
    }
};

TEST_F(UiSeqSubPagesPlayTest, AKnobRecordedIntoALaneIsPlayedBackAndClearedFromTheScreen) {
    KnobLane knob;
    recordKnobIntoLane(knob);
    ASSERT_GE(knob.lane, 0);
    const auto [controller, lane] = knob;
    instrument_.step(200);
    click(SEQ_REC_SWITCH);
    ASSERT_TRUE(
        instrument_.runUntil([&] { return sequencer().settings().recordMode.load() == 0; }, 3000));
    // The screen names the lane after the knob.
    auto& screen = at<ui::UiScreenSeqParamRec>(PARAM_REC);
    EXPECT_TRUE(untilOnPump([&] { return screen.shownLanes_[lane] == controller; }, 3000));
    int recorded = -1;
    for (const SeqStep& s : sequence().steps)
        recorded = std::max(recorded, liveLoad(s.ParamRecord[lane]));
    ASSERT_GT(recorded, 63) << "the knob's last values were recorded";

    // The knob turned down: the lane's playback brings the level back to the recorded value.
    instrument_.pot(OSC1_LEVEL_POT, 0);
    ASSERT_TRUE(instrument_.runUntil([&] { return oscLevel() < 0.05f; }, 3000));
    // The lowest level word read while the played-back level is up: a loaded machine can play
    // on to a step recorded lower between a read of the level and a read of the word.
    int playedBack = -1;
    int reads = 0;
    instrument_.runUntil(
        [&] {
            if (oscLevel() <= 0.45f) return false;
            const int word = oscLevelWordNow();
            if (word < 0) return false;
            playedBack = playedBack < 0 ? word : std::min(playedBack, word);
            return ++reads == 10;
        },
        8000);
    EXPECT_EQ(reads, 10) << "the recorded lane plays the knob's value back";

    // CLEAR ALL on the screen frees the lane: the level now stays where the knob puts it.
    soft(0);
    EXPECT_EQ(liveLoad(sequence().ParamRecordLane[lane]), -1);
    EXPECT_TRUE(untilOnPump([&] { return screen.shownLanes_[lane] == -1; }, 3000));
    instrument_.pot(OSC1_LEVEL_POT, 14000);
    instrument_.step(50);
    instrument_.pot(OSC1_LEVEL_POT, 0);
    ASSERT_TRUE(instrument_.runUntil([&] { return oscLevel() < 0.05f; }, 3000));
    nextNotes(8);  // two rounds
    EXPECT_LT(oscLevel(), 0.05f);
    // The voices the sequence sounds show it: the level word falls as the level rises.
    const int knobDown = soundingOscLevelWord();
    ASSERT_GE(playedBack, 0);
    EXPECT_LT(playedBack, knobDown);
    stop();
}

TEST_F(UiSeqSubPagesPlayTest, AStepWhoseGateChanceIsZeroNeverPlays) {
    openStepPage();
    play();
    click(FIRST_STEP_SWITCH + 1);  // step 2 (64)
    ASSERT_TRUE(instrument_.runUntil([&] { return stepPage().selectedStep_.load() == 1; }, 3000));
    soft(2);  // PROB
    ASSERT_TRUE(screenBecomes(PROB_PAGE));
    // The encoder moves to the third row, GATE PROB, which the data knob then turns.
    encoderDown();
    encoderDown();
    ASSERT_TRUE(instrument_.runUntil([&] { return focused() == &panel().seqGateProb; }, 3000));
    EXPECT_FLOAT_EQ(panel().seqGateProb.displayValue(), 1.0f);
    panel().seqGateProb.increment(-100.0f);  // the data knob turned fully down
    const SeqStep& step = sequence().steps[1];
    ASSERT_TRUE(
        instrument_.runUntil([&] { return liveLoad(step.GateProbabilityA) == 0.0f; }, 3000));
    EXPECT_EQ(liveLoad(sequence().steps[2].GateProbabilityA), 1.0f)
        << "the other steps keep theirs";

    nextNotes(2);  // a step the sequencer had already scheduled may still sound
    const std::vector<int> notes = nextNotes(12);
    EXPECT_EQ(std::count(notes.begin(), notes.end(), 64), 0) << "step 2 never plays";
    EXPECT_GE(std::count(notes.begin(), notes.end(), 60), 3);
    EXPECT_GE(std::count(notes.begin(), notes.end(), 72), 3);
    stop();
}

TEST_F(UiSeqSubPagesPlayTest, LengthAndDirectionOnTheSettingsPageChangeWhatPlays) {
    openStepPage();
    play();
    liveStore(sequence().modified, false);
    soft(3);  // SETTINGS
    ASSERT_TRUE(screenBecomes(SETTINGS_PAGE));
    EXPECT_EQ(panel().seqLength.value_, 4) << "the page shows the sequence's four steps";
    instrument_.step(50);
    EXPECT_FALSE(liveLoad(sequence().modified)) << "showing the settings is no edit";

    // SEQ LENGTH, the first row, turned down to two steps: only the first two notes play.
    ASSERT_TRUE(instrument_.runUntil([&] { return focused() == &panel().seqLength; }, 3000));
    panel().seqLength.setIntValue(2);  // as the data knob turned two steps down
    ASSERT_TRUE(instrument_.runUntil([&] { return liveLoad(sequence().Length) == 1; }, 3000));
    std::vector<int> notes = nextNotes(8);
    EXPECT_EQ(std::set<int>(notes.begin(), notes.end()), (std::set<int>{60, 64}));
    EXPECT_TRUE(liveLoad(sequence().modified));

    // Back to four steps and SEQ DIRECTION backward: the notes come in falling order.
    panel().seqLength.setIntValue(4);
    encoderDown();
    ASSERT_TRUE(instrument_.runUntil([&] { return focused() == &panel().seqDirection; }, 3000));
    panel().seqDirection.setIndex(1);
    ASSERT_TRUE(instrument_.runUntil(
        [&] { return liveLoad(sequence().Direction) == 1 && liveLoad(sequence().Length) == 3; },
        3000));
    notes = nextNotes(12);
    int falling = 0;
    for (std::size_t i = 1; i < notes.size(); ++i)
        if (notes[i] < notes[i - 1] || (notes[i - 1] == 60 && notes[i] == 72)) ++falling;
    EXPECT_GE(falling, static_cast<int>(notes.size()) - 2) << "played backward";
    stop();
}

// INIT held while the sequence plays and records (the step repeats, SEQ ADV moves on): the notes
// of the steps passed are erased before they sound and the moved knob's lane is freed. Let go,
// a later step keeps and plays its note and the knob records again.
TEST_F(UiSeqSubPagesPlayTest, InitHeldWhileRecordingErasesNotesAndTheMovedKnobsLane) {
    KnobLane knob;
    recordKnobIntoLane(knob);
    ASSERT_GE(knob.lane, 0);
    const auto [controller, lane] = knob;
    auto active = [&](int step) {
        return liveLoad(sequence().steps[static_cast<std::size_t>(step)].notes[0].Active);
    };
    // Recording starts from the first step.
    ASSERT_EQ(sequencer().playStep(), 0);
    ASSERT_TRUE(active(0));
    auto advanceTo = [&](int step) {
        click(panel().seqAdvButton);
        return instrument_.runUntil([&] { return sequencer().playStep() == step; }, 3000);
    };

    const int init = switchOf(panel().panelInitButton);
    instrument_.board().setSwitch(init, true);
    EXPECT_TRUE(instrument_.runUntil([&] { return !active(0); }, 8000))
        << "the repeating step loses its note";
    ASSERT_TRUE(advanceTo(1));
    EXPECT_TRUE(instrument_.runUntil([&] { return !active(1); }, 8000)) << "so does the next";
    instrument_.pot(OSC1_LEVEL_POT, 2000);
    EXPECT_TRUE(instrument_.runUntil([&] { return laneOf(controller) < 0; }, 3000))
        << "the moved knob's lane is freed";
    instrument_.board().setSwitch(init, false);
    ASSERT_TRUE(
        instrument_.runUntil([&] { return !sequencer().settings().eraseHeld.load(); }, 3000));

    ASSERT_TRUE(advanceTo(2));
    ASSERT_TRUE(advanceTo(3));
    // The repeating step's note, after a note of the step left that may still be on its way.
    const std::vector<int> heard = nextNotes(4);
    EXPECT_GE(std::count(heard.begin(), heard.end(), PITCHES[3]), 3)
        << "the step reached after INIT was let go keeps its note";
    EXPECT_TRUE(active(3));
    instrument_.pot(OSC1_LEVEL_POT, 14000);
    EXPECT_TRUE(instrument_.runUntil([&] { return laneOf(controller) >= 0; }, 3000))
        << "the knob records again";
    stop();
}

}  // namespace
