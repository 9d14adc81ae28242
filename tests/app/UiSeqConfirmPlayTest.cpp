// The sequence confirmations played on the running instrument (stepped board, every thread
// running): a patch-locked sequence loaded with its patch and without it, and a sequence
// initialised after its confirmation and left alone when it is cancelled, each checked in the
// sequencer, the patch store and what the sequence then plays on the MIDI out.
#include <gtest/gtest.h>

#include <memory>
#include <set>
#include <string>

#include "storage/PatchManager.h"

#include "sequencer/SeqManager.h"
#include "tests/app/UiSeqPlayerFixture.h"
#include "ui/UiScreenConfirms.h"

namespace {

constexpr int CONFIRM_INIT_SEQ = 44;
constexpr int CONFIRM_PATCH_LOCK = 45;
constexpr int LOCKED_BANK = 2;
constexpr int LOCKED_PATCH = 7;

// Sequence 1 of bank 1 (the one a fresh start selects) plays note 60; sequence 3 plays note 72
// and carries a lock on patch 8 of bank 3.
void writeSequences() {
    SeqManager manager;
    auto banks = std::make_unique<SeqBanks>();
    manager.loadLibrary(*banks);
    Sequence& first = (*banks)[0].sequences[0];
    first.Length = 0;
    first.steps[0].notes[0] = SeqNote{60, 0.5f, 100, 0, 0, false, true};
    manager.library_.itemNames_[0][0] = "melody";
    ASSERT_EQ(manager.saveSequence(0, 0, first, (*banks)[0].settings), 0);
    Sequence& locked = (*banks)[0].sequences[2];
    locked.Length = 0;
    locked.PatchLockBank = LOCKED_BANK;
    locked.PatchLockPatch = LOCKED_PATCH;
    locked.steps[0].notes[0] = SeqNote{72, 0.5f, 100, 0, 0, false, true};
    ASSERT_EQ(manager.saveSequence(0, 2, locked, (*banks)[0].settings), 0);
}

class UiSeqConfirmPlayTest : public testsupport::UiSeqPlayerTest {
  protected:
    UiSeqConfirmPlayTest() : UiSeqPlayerTest({platform::Pacing::Stepped, writeSequences}) {}

    storage::PatchManager& patches() { return instrument_.system().patches; }
    std::string shownName() {
        char name[ui::SharedText::CAPACITY];
        return ui().sequenceName_.get(name, sizeof name);
    }
    // What the sequence page does for a program button of a locked sequence or for INIT: the
    // confirmation told its sequence, then shown.
    template <class Screen>
    void ask(int id, int bank, int sequence) {
        auto& screen = at<Screen>(id);
        instrument_.runOnPump([&] {
            screen.bank_ = bank;
            screen.sequence_ = sequence;
        });
        requests().requestedScreen_.set(id);
        press(requests().screenRequest_);
        ASSERT_TRUE(screenBecomes(id));
    }
    // The notes the sequence plays in a few bars from a MIDI start.
    std::set<int> notesPlayedFromStart() {
        instrument_.takeDinOut();
        instrument_.sendDin(testsupport::realtimeEvent(SND_SEQ_EVENT_START));
        std::set<int> notes;
        instrument_.runPeriods(3000);
        for (const snd_seq_event_t& ev : instrument_.takeDinOut())
            if (ev.type == SND_SEQ_EVENT_NOTEON && ev.data.note.velocity > 0)
                notes.insert(ev.data.note.note);
        instrument_.sendDin(testsupport::realtimeEvent(SND_SEQ_EVENT_STOP));
        instrument_.step(100);
        return notes;
    }
};

TEST_F(UiSeqConfirmPlayTest, APatchLockedSequenceLoadsWithItsPatchOrWithout) {
    openSeqPage();
    const int patchBefore = patches().selectedSlot();
    ASSERT_NE(patchBefore, LOCKED_BANK * 16 + LOCKED_PATCH);

    // LOAD SEQ loads the sequence alone.
    ask<ui::UiScreenConfirmSeqPatchLock>(CONFIRM_PATCH_LOCK, 0, 2);
    auto& confirm = at<ui::UiScreenConfirmSeqPatchLock>(CONFIRM_PATCH_LOCK);
    EXPECT_EQ(onPump([&] { return confirm.nameText(); }),
              "LOAD SEQ: " + library().itemNames_[0][2]);
    soft(3);
    ASSERT_TRUE(screenBecomes(SEQ_PAGE));
    ASSERT_TRUE(instrument_.runUntil([&] { return sequencer().currentSeq() == 2; }, 3000));
    instrument_.step(200);
    EXPECT_EQ(patches().selectedSlot(), patchBefore) << "no patch loaded";
    EXPECT_EQ(notesPlayedFromStart().count(72), 1u);

    // Back to sequence 1; then SEQ + PATCH loads the sequence and its locked patch.
    sequencer().selectSequence(0, 0, false);
    ASSERT_TRUE(instrument_.runUntil([&] { return sequencer().currentSeq() == 0; }, 3000));
    ask<ui::UiScreenConfirmSeqPatchLock>(CONFIRM_PATCH_LOCK, 0, 2);
    soft(0);
    ASSERT_TRUE(screenBecomes(SEQ_PAGE));
    ASSERT_TRUE(instrument_.runUntil([&] { return sequencer().currentSeq() == 2; }, 3000));
    EXPECT_TRUE(instrument_.runUntil(
        [&] { return patches().selectedSlot() == LOCKED_BANK * 16 + LOCKED_PATCH; }, 3000));
}

TEST_F(UiSeqConfirmPlayTest, InitialisingASequenceAsksFirstAndThenSilencesIt) {
    openSeqPage();
    EXPECT_EQ(shownName(), "melody");
    EXPECT_EQ(notesPlayedFromStart().count(60), 1u);

    // CANCEL leaves the sequence as it was.
    ask<ui::UiScreenConfirmInitSeq>(CONFIRM_INIT_SEQ, 0, 0);
    soft(3);
    ASSERT_TRUE(screenBecomes(SEQ_PAGE));
    instrument_.step(100);
    EXPECT_TRUE(liveLoad(sequencer().currentSequence().steps[0].notes[0].Active));
    EXPECT_EQ(notesPlayedFromStart().count(60), 1u);

    // INIT confirmed: the sequence plays nothing now, its file still holds the saved one.
    ask<ui::UiScreenConfirmInitSeq>(CONFIRM_INIT_SEQ, 0, 0);
    soft(0);
    ASSERT_TRUE(screenBecomes(SEQ_PAGE));
    ASSERT_TRUE(instrument_.runUntil(
        [&] { return !liveLoad(sequencer().currentSequence().steps[0].notes[0].Active); }, 3000));
    EXPECT_EQ(sequencer().currentBank(), 0);
    EXPECT_EQ(sequencer().currentSeq(), 0);
    EXPECT_TRUE(liveLoad(sequencer().currentSequence().modified));
    EXPECT_EQ(liveLoad(sequencer().savedCurrent().steps[0].notes[0].Pitch), 60);
    EXPECT_TRUE(onCard(0, 0));
    EXPECT_EQ(shownName(), "new sequence") << "the stored name is not taken back";
    EXPECT_TRUE(notesPlayedFromStart().empty());
}

}  // namespace
