// The chain screen played on the running instrument (stepped board, every thread running): a
// chain of two sequences built with the encoder and the data knob, then played through, each
// sequence heard in turn on the MIDI out while the screen's focus follows the played entry;
// stopping returns the screen to editing.
#include <gtest/gtest.h>

#include <memory>
#include <set>

#include "sequencer/SeqManager.h"
#include "tests/app/UiSeqPlayerFixture.h"
#include "ui/UiScreenSeqScreens.h"

namespace {

constexpr int CHAIN_SCREEN = 54;
constexpr int PITCHES[] = {60, 67, 72};

// Sequences 1 to 3 of bank 1, one step of one note each.
void writeSequences() {
    SeqManager manager;
    auto banks = std::make_unique<SeqBanks>();
    manager.loadLibrary(*banks);
    for (int i = 0; i < 3; ++i) {
        Sequence& s = (*banks)[0].sequences[i];
        s.Length = 0;
        s.steps[0].notes[0] = SeqNote{PITCHES[i], 0.5f, 100, 0, 0, false, true};
        ASSERT_EQ(manager.saveSequence(0, i, s, (*banks)[0].settings), 0);
    }
}

class UiChainPlayTest : public testsupport::UiSeqPlayerTest {
  protected:
    UiChainPlayTest() : UiSeqPlayerTest({platform::Pacing::Stepped, writeSequences}) {}

    ui::UiScreenSeqChain& screen() { return at<ui::UiScreenSeqChain>(CHAIN_SCREEN); }
    std::array<std::int32_t, 8>& chain() { return sequencer().banks()[0].settings.ChainOrder; }
    // The sequence page's SHIFT + SEQ CHAIN: chain play on, then the chain screen.
    void openChainScreen() {
        openSeqPage();
        turnDataKnob(1);  // the knob at rest before anything listens to it
        sequencer().settings().chainMode.store(true);
        requests().requestedScreen_.set(CHAIN_SCREEN);
        press(requests().screenRequest_);
        ASSERT_TRUE(screenBecomes(CHAIN_SCREEN));
    }
    // One encoder detent: two counts in one move.
    void encoderStep() {
        const std::uint16_t start = panel().encoderPosition_.load();
        instrument_.board().setEncoder(static_cast<std::uint16_t>(start + 2));
        instrument_.step(10);
    }
    // The data knob turned up in small moves until the focused entry holds `sequence`.
    bool dialEntry(int entry, int sequence) {
        for (int turn = 0; turn < 60; ++turn) {
            const int v =
                onPump([&] { return liveLoad(chain()[static_cast<std::size_t>(entry)]); });
            if (v == sequence) return true;
            if (v > sequence) return false;
            turnDataKnob(400);
        }
        return false;
    }
    std::set<int> notesPlayed() {
        std::set<int> notes;
        for (const snd_seq_event_t& ev : instrument_.takeDinOut())
            if (ev.type == SND_SEQ_EVENT_NOTEON && ev.data.note.velocity > 0)
                notes.insert(ev.data.note.note);
        return notes;
    }
};

TEST_F(UiChainPlayTest, AChainBuiltOnTheScreenPlaysItsSequencesInTurn) {
    openChainScreen();
    EXPECT_EQ(onPump([&] { return screen().focusedCell(); }), 0);
    EXPECT_EQ(instrument_.system().engine.encoderTarget_.load(), &panel().seqChainLength);

    // Entry 1: sequence 2; then the encoder reaches entry 2: sequence 3.
    ASSERT_TRUE(dialEntry(0, 1));
    encoderStep();
    ASSERT_TRUE(untilOnPump([&] { return screen().focusedCell() == 1; }, 3000));
    ASSERT_TRUE(dialEntry(1, 2));
    EXPECT_EQ(onPump([&] { return liveLoad(chain()[2]); }), -1);

    // Played through: sequence 2's and sequence 3's notes, and never sequence 1's.
    instrument_.takeDinOut();
    instrument_.sendDin(testsupport::realtimeEvent(SND_SEQ_EVENT_START));
    std::set<int> heard;
    std::set<int> followed;
    EXPECT_TRUE(untilOnPump(
        [&] {
            for (int n : notesPlayed()) heard.insert(n);
            followed.insert(screen().focusedCell());
            return heard.count(PITCHES[1]) != 0 && heard.count(PITCHES[2]) != 0 &&
                   followed.count(1) != 0;
        },
        12000));
    EXPECT_EQ(heard.count(PITCHES[0]), 0u);
    EXPECT_EQ(onPump([&] { return screen().followMode_; }), 1);
    EXPECT_EQ(followed.count(0), 1u) << "the focus followed entry 1";

    instrument_.sendDin(testsupport::realtimeEvent(SND_SEQ_EVENT_STOP));
    EXPECT_TRUE(
        untilOnPump([&] { return screen().followMode_ == 0 && screen().focusedCell() == 0; }));
}

}  // namespace
