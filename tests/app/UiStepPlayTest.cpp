// The step page played on the running instrument (stepped board, every thread running) with
// the sequencer playing: PROG STEP opens it, the chase light follows the playing step, a step
// button selects a step, the encoder moves to the NOTE field and the data knob changes the
// note, which the sequencer then plays out on the MIDI out.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <set>

#include "elements/PanelState.h"
#include "sequencer/SeqManager.h"
#include "sequencer/Sequencer.h"
#include "tests/app/Instrument.h"
#include "tests/support/Sanitizers.h"
#include "ui/PylonUiMain.h"
#include "ui/UiScreenProgStep.h"

namespace {

using testsupport::Instrument;

constexpr int PROG_STEP_SWITCH = 94;
constexpr int FIRST_STEP_SWITCH = 104;
constexpr int ENDLESS_WIPER_1 = 38;
constexpr int ENDLESS_WIPER_2 = 39;
constexpr int PITCHES[] = {60, 64, 67, 72};

// Four sixteenths as sequence 1 of bank 1, the one a fresh start selects.
void writeSequence() {
    SeqManager manager;
    auto banks = std::make_unique<SeqBanks>();
    manager.loadLibrary(*banks);
    Sequence& s = (*banks)[0].sequences[0];
    s.Length = 3;
    for (int i = 0; i < 4; ++i)
        s.steps[i].notes[0] = SeqNote{PITCHES[i], 0.5f, 100, 0, 0, false, true};
    ASSERT_EQ(manager.saveSequence(0, 0, s, (*banks)[0].settings), 0);
}

class UiStepPlayTest : public ::testing::Test {
  protected:
    void SetUp() override {
        if (testsupport::THREAD_SANITIZED) GTEST_SKIP() << "the pump reads element values";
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

    Instrument instrument_{{platform::Pacing::Stepped, writeSequence}};
};

TEST_F(UiStepPlayTest, StepButtonsChaseLightEncoderAndDataKnobOnThePlayingSequence) {
    // A press during the start-up's voice split is not served; the player presses again.
    bool shown = false;
    for (int press = 0; press < 3 && !shown; ++press) {
        click(PROG_STEP_SWITCH);
        shown = instrument_.runUntil([&] { return ui().currentScreen() == 30; }, 1500);
    }
    ASSERT_TRUE(shown);
    ASSERT_TRUE(instrument_.runUntil([&] { return ui().currentMode() == 5; }, 500));

    instrument_.takeDinOut();
    instrument_.sendDin(testsupport::realtimeEvent(SND_SEQ_EVENT_START));
    std::set<int> heard;
    ASSERT_TRUE(instrument_.runUntil(
        [&] {
            for (int n : notesPlayed()) heard.insert(n);
            return heard.size() == 4;
        },
        8000));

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
    ASSERT_TRUE(instrument_.runUntil([&] { return page().editField_ == 1; }, 3000));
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
    ASSERT_TRUE(instrument_.runUntil([&] { return edited.Pitch != 67; }, 3000));
    const int pitch = edited.Pitch;
    notesPlayed();
    EXPECT_TRUE(instrument_.runUntil([&] { return notesPlayed().count(pitch) != 0; }, 8000))
        << "the edited note " << pitch << " is played";
    instrument_.sendDin(testsupport::realtimeEvent(SND_SEQ_EVENT_STOP));
}

}  // namespace
