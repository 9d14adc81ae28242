// The step page played on the running instrument (stepped board, every thread running) with
// the sequencer playing: PROG STEP opens it, the chase light follows the playing step, a step
// button selects a step, the encoder moves to the NOTE field and the data knob changes the
// note, which the sequencer then plays out on the MIDI out.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <set>

#include "elements/PanelState.h"
#include "sequencer/LiveWords.h"
#include "sequencer/SeqManager.h"
#include "sequencer/Sequencer.h"
#include "tests/app/Instrument.h"
#include "tests/app/PlayerRuns.h"
#include "tests/support/Sanitizers.h"
#include "ui/PylonUiMain.h"
#include "ui/UiScreenProgStep.h"

namespace {

using testsupport::Instrument;

constexpr int PROG_STEP_SWITCH = 94;
constexpr int COPY_SWITCH = 99;
constexpr int ENTER_SWITCH = 101;
constexpr int INIT_SWITCH = 103;
constexpr int FIRST_STEP_SWITCH = 104;
constexpr int ENDLESS_WIPER_1 = 38;
constexpr int ENDLESS_WIPER_2 = 39;
constexpr int TIMBRE_A_SWITCH = 121;
constexpr int TIMBRE_B_SWITCH = 122;
constexpr int PITCHES[] = {60, 64, 67, 72};

// Four sixteenths as sequence 1 of bank 1, the one a fresh start selects.
void writeSequence() {
    testsupport::writeFirstSequence(PITCHES);
}

class UiStepPlayTest : public ::testing::Test {
  protected:
    void SetUp() override {
        if (!testsupport::playerRunsHere()) GTEST_SKIP() << testsupport::PLAYER_SKIPPED;
        ASSERT_TRUE(instrument_.runUntil([&] { return ui().initialised(); }, 3000));
        ASSERT_TRUE(instrument_.runUntil([&] { return ui().currentScreen() == 26; }, 3000));
    }
    ui::PylonUiMain& ui() { return instrument_.system().ui; }
    PanelState& panel() { return instrument_.system().panelState; }
    Sequencer& sequencer() { return *instrument_.system().midi.sequencer; }
    ui::UiScreenProgStep& page() { return *static_cast<ui::UiScreenProgStep*>(ui().screen(30)); }
    void click(int sw) {
        instrument_.board().setSwitch(sw, true);
        instrument_.step(5);
        instrument_.board().setSwitch(sw, false);
        instrument_.step(5);
    }
    // Note-ons on the DIN out since the last call.
    std::set<int> notesPlayed() {
        std::set<int> notes;
        for (const snd_seq_event_t& ev : instrument_.takeDinOut())
            if (ev.type == SND_SEQ_EVENT_NOTEON && ev.data.note.velocity > 0)
                notes.insert(ev.data.note.note);
        return notes;
    }

    // PROG STEP pressed until the step page shows (a press during the start-up's voice split
    // is not served).
    void openPage() {
        bool shown = false;
        for (int press = 0; press < 3 && !shown; ++press) {
            click(PROG_STEP_SWITCH);
            shown = instrument_.runUntil([&] { return ui().currentScreen() == 30; }, 1500);
        }
        ASSERT_TRUE(shown ||
                    instrument_.runUntil([&] { return ui().currentScreen() == 30; }, 5000));
        ASSERT_TRUE(instrument_.runUntil([&] { return ui().currentMode() == 5; }, 5000));
    }
    // The page opened, then the sequence started from the MIDI input until all four notes
    // were heard.
    void openPageAndPlay() {
        openPage();
        if (::testing::Test::HasFatalFailure()) return;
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
    // The next `count` notes played.
    std::multiset<int> nextNotes(std::size_t count) {
        notesPlayed();
        std::multiset<int> notes;
        instrument_.runUntil(
            [&] {
                for (const snd_seq_event_t& ev : instrument_.takeDinOut())
                    if (ev.type == SND_SEQ_EVENT_NOTEON && ev.data.note.velocity > 0)
                        notes.insert(ev.data.note.note);
                return notes.size() >= count;
            },
            8000);
        return notes;
    }

    // Data-knob moves (wiper 2 on one side of its direction bit, wiper 1 turning), one way then
    // the other, each given time to be served, until `done` (asked on the pump thread).
    bool turnDataUntil(const std::function<bool()>& done) {
        for (int move = 0; move < 6; ++move) {
            const bool down = move % 2 == 1;
            instrument_.pot(ENDLESS_WIPER_2, down ? 2000 : 10000);
            instrument_.step(20);
            instrument_.pot(ENDLESS_WIPER_1, down ? 4000 : 12000);
            instrument_.step(20);
            if (instrument_.lookOnPump(done, 1500)) return true;
        }
        return false;
    }
    // The encoder one field on; waits for the page and the data knob to follow.
    bool nextField(int field) {
        const std::uint16_t start = panel().encoderPosition_.load();
        instrument_.board().setEncoder(static_cast<std::uint16_t>(start + 2));
        instrument_.step(10);
        return instrument_.untilOnPump(
            [&] {
                return page().editField_ == field &&
                       instrument_.system().engine.encoderTarget_.load() == page().fieldKnob(field);
            },
            3000);
    }

    // The panel's timbre buttons: A or B alone, or both held together (linked edit).
    void editTimbre(int timbre) {
        if (timbre == 2) {
            instrument_.board().setSwitch(TIMBRE_A_SWITCH, true);
            instrument_.board().setSwitch(TIMBRE_B_SWITCH, true);
            instrument_.step(5);
            instrument_.board().setSwitch(TIMBRE_A_SWITCH, false);
            instrument_.board().setSwitch(TIMBRE_B_SWITCH, false);
            instrument_.step(5);
        } else {
            click(timbre == 0 ? TIMBRE_A_SWITCH : TIMBRE_B_SWITCH);
        }
        ASSERT_TRUE(instrument_.runUntil(
            [&] {
                return panel().linkedEdit_.load() == (timbre == 2) &&
                       (timbre == 2 || panel().displayTimbre_.load() == timbre);
            },
            3000));
        instrument_.step(5);
    }
    // Slot 0 and 2 hold notes of timbre B, slot 1 one of timbre A; the rest is empty.
    void mixTimbres(int step) {
        instrument_.onPump([&] {
            auto& notes = sequencer().currentSequence().steps[static_cast<std::size_t>(step)].notes;
            for (SeqNote& n : notes) liveCopy(n, SeqNote{});
            liveCopy(notes[0], SeqNote{65, 0.5f, 100, 0, 1, false, true});
            liveCopy(notes[1], SeqNote{64, 0.5f, 100, 0, 0, false, true});
            liveCopy(notes[2], SeqNote{67, 0.5f, 100, 0, 1, false, true});
            return 0;
        });
    }
    bool slotActive(int step, int slot) {
        return instrument_.onPump([&] {
            return bool{liveLoad(sequencer()
                                     .currentSequence()
                                     .steps[static_cast<std::size_t>(step)]
                                     .notes[static_cast<std::size_t>(slot)]
                                     .Active)};
        });
    }

    Instrument instrument_{{platform::Pacing::Stepped, writeSequence}};
};

// With LIVE REC MODE on, a step's notes are cleared only for the timbre the panel edits: by
// INIT on the selected step, and by the first note of a step entry (held step button, played
// key). With both timbres edited every note goes.
TEST_F(UiStepPlayTest, InitAndStepEntryClearTheNotesOfTheEditedTimbre) {
    openPage();
    instrument_.onPump([&] {
        panel().seqLiveRecMode.setState(1);
        return 0;
    });
    ASSERT_TRUE(
        instrument_.runUntil([&] { return sequencer().settings().timbreFilter.load(); }, 3000));
    struct Case {
        int timbre;
        bool keepsA;
        bool keepsB;
    };
    const Case cases[] = {{1, true, false}, {2, false, false}, {0, false, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.timbre);
        editTimbre(c.timbre);

        // INIT on step 2.
        mixTimbres(1);
        click(FIRST_STEP_SWITCH + 1);
        ASSERT_TRUE(instrument_.runUntil([&] { return page().selectedStep_.load() == 1; }, 3000));
        click(INIT_SWITCH);
        ASSERT_TRUE(instrument_.untilOnPump(
            [&] { return page().currentIndex() == ui::ProgStepMode::Normal; }, 3000));
        EXPECT_TRUE(instrument_.untilOnPump(
            [&] {
                const auto n = liveCopyOf(sequencer().currentSequence().steps[1].notes);
                return n[1].Active == c.keepsA && n[0].Active == c.keepsB &&
                       n[2].Active == c.keepsB;
            },
            3000))
            << "INIT";

        // A key played while step 3's button is held.
        mixTimbres(2);
        instrument_.board().setSwitch(FIRST_STEP_SWITCH + 2, true);
        ASSERT_TRUE(instrument_.runUntil(
            [&] { return sequencer().settings().stepInputMode.load() == 1; }, 3000));
        instrument_.step(20);
        instrument_.key(30, true);
        const SeqNote& entered = sequencer().currentSequence().steps[2].notes[0];
        EXPECT_TRUE(instrument_.untilOnPump([&] { return liveLoad(entered.Pitch) != 65; }, 3000));
        instrument_.key(30, false);
        instrument_.step(10);
        instrument_.board().setSwitch(FIRST_STEP_SWITCH + 2, false);
        ASSERT_TRUE(instrument_.runUntil(
            [&] { return sequencer().settings().stepInputMode.load() == 0; }, 3000));
        EXPECT_EQ(slotActive(2, 1), c.keepsA) << "step entry, timbre A's note";
        EXPECT_EQ(slotActive(2, 2), c.keepsB) << "step entry, timbre B's note";
    }
}

TEST_F(UiStepPlayTest, StepButtonsChaseLightEncoderAndDataKnobOnThePlayingSequence) {
    openPageAndPlay();

    // The chase light walks over the four steps' buttons.
    std::set<int> chased;
    EXPECT_TRUE(instrument_.runUntil(
        [&] {
            for (int b = 0; b < 4; ++b)
                if (panel().stepButton[b].ledMode_.load() == 6) chased.insert(b);
            return chased.size() >= 3;
        },
        8000));

    // Step 3's button selects it (lit bright); the encoder moves to the NOTE field.
    click(FIRST_STEP_SWITCH + 2);
    ASSERT_TRUE(instrument_.runUntil([&] { return page().selectedStep_.load() == 2; }, 3000));
    EXPECT_TRUE(
        instrument_.runUntil([&] { return panel().stepButton[2].ledLevel_.load() == 127; }, 3000));
    // One encoder step: two counts in one move.
    const std::uint16_t start = panel().encoderPosition_.load();
    instrument_.board().setEncoder(static_cast<std::uint16_t>(start + 2));
    instrument_.step(10);
    ASSERT_TRUE(instrument_.untilOnPump([&] { return page().editField_ == 1; }, 3000));
    ASSERT_TRUE(instrument_.runUntil(
        [&] {
            return instrument_.system().engine.encoderTarget_.load() == &panel().stepEncoderNote;
        },
        3000));

    // The data knob: the step's note moves and the sequencer plays the new note.
    instrument_.pot(ENDLESS_WIPER_2, 10000);
    instrument_.pot(ENDLESS_WIPER_1, 4000);
    instrument_.step(50);
    instrument_.pot(ENDLESS_WIPER_1, 12000);
    const SeqNote& edited = sequencer().currentSequence().steps[2].notes[0];
    ASSERT_TRUE(instrument_.untilOnPump([&] { return liveLoad(edited.Pitch) != 67; }, 3000));
    const int pitch = instrument_.onPump([&] { return liveLoad(edited.Pitch); });
    notesPlayed();
    EXPECT_TRUE(instrument_.runUntil([&] { return notesPlayed().count(pitch) != 0; }, 8000))
        << "the edited note " << pitch << " is played";
    instrument_.sendDin(testsupport::realtimeEvent(SND_SEQ_EVENT_STOP));
}

TEST_F(UiStepPlayTest, CopyAStepAndInitAStepWhileTheSequencePlays) {
    openPageAndPlay();
    // COPY held with the selected step's own button: a one-step copy of step 1 onto step 4,
    // confirmed with ENTER.
    auto modeBecomes = [&](ui::ProgStepMode mode) {
        return instrument_.untilOnPump([&] { return page().currentIndex() == mode; }, 3000);
    };
    instrument_.board().setSwitch(COPY_SWITCH, true);
    ASSERT_TRUE(modeBecomes(ui::ProgStepMode::CopyHeld));
    click(FIRST_STEP_SWITCH);
    ASSERT_TRUE(modeBecomes(ui::ProgStepMode::CopySelectingDest));
    instrument_.board().setSwitch(COPY_SWITCH, false);
    instrument_.step(5);
    click(FIRST_STEP_SWITCH + 3);
    ASSERT_TRUE(instrument_.untilOnPump(
        [&] { return page().currentIndex() == ui::ProgStepMode::CopyWaitingForConfirm; }, 3000));
    click(ENTER_SWITCH);
    const SeqNote& last = sequencer().currentSequence().steps[3].notes[0];
    ASSERT_TRUE(instrument_.untilOnPump([&] { return liveLoad(last.Pitch) == 60; }, 3000));
    nextNotes(2);  // a step the sequencer had already scheduled may still sound
    std::multiset<int> notes = nextNotes(9);
    EXPECT_EQ(notes.count(72), 0u) << "step 4 plays the copied note";
    EXPECT_GE(notes.count(60), 3u);

    // INIT on the selected step (now step 4) clears its notes: only three notes a round.
    ASSERT_EQ(page().selectedStep_.load(), 3);
    click(INIT_SWITCH);
    ASSERT_TRUE(instrument_.untilOnPump([&] { return !liveLoad(last.Active); }, 3000));
    notes = nextNotes(7);
    EXPECT_GE(notes.count(64), 2u);
    EXPECT_LE(notes.count(60), notes.count(64) + 1) << "one 60 a round is left";
    instrument_.sendDin(testsupport::realtimeEvent(SND_SEQ_EVENT_STOP));
}

TEST_F(UiStepPlayTest, EveryFieldOfTheSelectedStepFollowsTheDataKnob) {
    openPageAndPlay();
    click(FIRST_STEP_SWITCH + 2);
    ASSERT_TRUE(instrument_.runUntil([&] { return page().selectedStep_.load() == 2; }, 3000));
    const SeqNote& note = sequencer().currentSequence().steps[2].notes[0];
    const SeqNote before = liveCopyOf(note);

    // STEP moves the selection; the step button selects step 3 again.
    ASSERT_EQ(instrument_.onPump([&] { return page().editField_; }), 0);
    EXPECT_TRUE(turnDataUntil([&] { return page().selectedStep_.load() != 2; }));
    click(FIRST_STEP_SWITCH + 2);
    ASSERT_TRUE(instrument_.runUntil([&] { return page().selectedStep_.load() == 2; }, 3000));

    // The note's own fields; NOTE and VEL also heard: the played note takes the edited pitch
    // at the edited velocity.
    struct Field {
        int field;
        const char* name;
        std::function<bool()> edited;
        bool heard;
    };
    const Field fields[] = {
        {1, "NOTE", [&] { return liveLoad(note.Pitch) != before.Pitch; }, true},
        {2, "GATE", [&] { return liveLoad(note.GateLength) != before.GateLength; }, false},
        {3, "VEL", [&] { return liveLoad(note.Velocity) != before.Velocity; }, true},
        {4, "TIME", [&] { return liveLoad(note.TimeOffset) != before.TimeOffset; }, false},
        {5, "TIMBRE", [&] { return liveLoad(note.Timbre) != before.Timbre; }, false},
    };
    for (const Field& f : fields) {
        SCOPED_TRACE(f.name);
        ASSERT_TRUE(nextField(f.field));
        EXPECT_TRUE(turnDataUntil(f.edited));
        EXPECT_TRUE(instrument_.onPump([&] { return liveLoad(note.Active); }))
            << "an edit, not a toggle of the slot";
        if (!f.heard) continue;
        // The note as it is when played: a late pump may still take a count of the turn.
        instrument_.takeDinOut();
        SeqNote now{};
        EXPECT_TRUE(instrument_.untilOnPump(
            [&] {
                now = liveCopyOf(note);
                for (const snd_seq_event_t& ev : instrument_.takeDinOut())
                    if (ev.type == SND_SEQ_EVENT_NOTEON && ev.data.note.note == now.Pitch &&
                        ev.data.note.velocity == now.Velocity)
                        return true;
                return false;
            },
            20000))
            << "note " << int{now.Pitch} << " at velocity " << int{now.Velocity};
    }
    instrument_.sendDin(testsupport::realtimeEvent(SND_SEQ_EVENT_STOP));
}

}  // namespace
