// The init-sequence and patch-lock confirmations over a real sequencer (its router passes run by
// hand): what each way out posts to the mailbox and what the sequencer then makes of it, the
// names the patch-lock question shows, and pictures of both screens.
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "midi/MidiScheduler.h"
#include "platform/Framebuffer.h"
#include "sequencer/Sequencer.h"
#include "tests/support/ReferenceImage.h"
#include "tests/ui/UiMainFixture.h"
#include "ui/UiDisplay.h"
#include "ui/UiScreenConfirms.h"
#include "ui/UiScreenProgPages.h"

namespace {

using ui::UiScreenConfirmInitSeq;
using ui::UiScreenConfirmSeqPatchLock;

// Follows an answer on the two confirmation screens from the button to the sequencer. A raised
// request is handled by one UI pump, which may leave a command in the sequencer's mailbox; the
// next router pass carries it out. The tests look at the pending command between these two steps
// and at the current bank, sequence and content after the second. A callback records the patches
// the sequencer asks for, so an empty list shows that a load left the patch alone.
constexpr int CONFIRM_INIT_SEQ = 44;
constexpr int CONFIRM_PATCH_LOCK = 45;

class UiSeqConfirmScreensTest : public uitest::UiMainWithEngineTest {
  protected:
    void SetUp() override {
        UiMainWithEngineTest::SetUp();
        sequencer_.seqManager().loadLibrary(sequencer_.banks());
        // Takes the place of a patch load: it only notes the bank and patch asked for, in order.
        sequencer_.setLoadPatchCallback([this](int bank, int patch) {
            lockedPatches_.push_back({bank, patch});
        });
        // The sequencer is attached before the sequence page is shown, since the page works on it.
        ui_->sequencer_ = &sequencer_;
        ui_->homePage()->showSeqPage();
        pump();
        // Sequence 3 of bank 2 carries a lock on patch 5 of bank 4 and a step of its own.
        Sequence& locked = sequencer_.banks()[1].sequences[2];
        // Stored zero-based: 3 and 4 are bank 4 and patch 5, and the callback later receives the
        // pair (3, 4).
        locked.PatchLockBank = 3;
        locked.PatchLockPatch = 4;
        // Pitch 64 is the mark by which the tests tell this stored content from default content.
        locked.steps[0].notes[0] = SeqNote{64, 0.5f, 100, 0, 0, false, true};
        sequencer_.seqManager().library_.itemNames_[1][2] = "locked one";
    }
    void pump() { ui_->pumpOnce(); }
    // Raising alone changes nothing on screen; the pump handles the request.
    void press(ui::UiRequest& request) {
        request.raise();
        pump();
    }
    void soft(int i) { press(ui_->requests_.softButtonPressed_[i]); }
    template <class Screen>
    Screen& open(int id, int bank, int sequence) {
        // The cast is unchecked, so the id and the Screen type given by the caller must belong
        // together.
        auto& screen = *static_cast<Screen*>(ui_->screen(id));
        // Bank and sequence are in place before the screen is shown, so what it builds on showing,
        // such as the name line, already speaks of this sequence.
        screen.bank_ = bank;
        screen.sequence_ = sequence;
        ui_->showScreen(id);
        pump();
        return screen;
    }
    void routerPass() { sequencer_.update(++tick_); }
    std::string shownName() {
        char name[ui::SharedText::CAPACITY];
        return ui_->sequenceName_.get(name, sizeof name);
    }
    static std::string text(lv_obj_t* label) { return lv_label_get_text(label); }

    // Declared before the sequencer, which is constructed with it; members are built in this order
    // and destroyed in reverse.
    MidiScheduler scheduler_;
    Sequencer sequencer_{scheduler_};
    std::vector<std::pair<int, int>> lockedPatches_;
    std::uint32_t tick_ = 0;
};

TEST_F(UiSeqConfirmScreensTest, CancellingTheInitLeavesSequenceAndMailboxAlone) {
    auto& screen = open<UiScreenConfirmInitSeq>(CONFIRM_INIT_SEQ, 1, 2);
    EXPECT_EQ(text(screen.titleLabel()), "INITIALIZE SEQUENCE");
    EXPECT_EQ(text(screen.bodyLabel()), "THIS WILL NOT OVERWRITE\nTHE SAVED SEQUENCE");
    ui::refreshDisplayNow();
    EXPECT_TRUE(testsupport::matchesReference(platform::framebuffer(), "ui/confirm_init_seq"));
    soft(3);
    EXPECT_EQ(ui_->currentScreen(), 29);
    EXPECT_EQ(sequencer_.pendingCommand(), 0);
    // A pass is run although the mailbox is empty, to show that no change was left waiting
    // elsewhere.
    routerPass();
    EXPECT_EQ(sequencer_.currentBank(), 0);
    EXPECT_EQ(sequencer_.banks()[1].sequences[2].steps[0].notes[0].Pitch, 64);
}

TEST_F(UiSeqConfirmScreensTest, InitMakesTheSequenceCurrentWithDefaultContentAsAnUnsavedEdit) {
    struct Way {
        const char* name;
        ui::UiRequest* request;
    };
    // INIT, enter and the encoder push must do exactly the same, so one body checks the three and
    // the name in the message tells them apart.
    for (const Way& way : {Way{"INIT", &ui_->requests_.softButtonPressed_[0]},
                           Way{"enter", &ui_->requests_.enterPressed_},
                           Way{"encoder push", &ui_->requests_.encoderPressed_}}) {
        // Back to sequence 1 of bank 1, the locked sequence's content as it was stored.
        sequencer_.postCommand(SeqCommand::Load, {0, 0, 0, 0});
        routerPass();
        Sequence& target = sequencer_.banks()[1].sequences[2];
        // The round before initialised this sequence, so its note is written again; without it the
        // saved-content check further down would have nothing to find.
        target.steps[0].notes[0] = SeqNote{64, 0.5f, 100, 0, 0, false, true};

        open<UiScreenConfirmInitSeq>(CONFIRM_INIT_SEQ, 1, 2);
        press(*way.request);
        EXPECT_EQ(ui_->currentScreen(), 29) << way.name;
        // The command is only posted at this point. The shown name and the addressed bank have
        // already changed, while the sequencer's bank, sequence and content follow with the router
        // pass.
        EXPECT_EQ(sequencer_.pendingCommand(), 8) << way.name;
        EXPECT_EQ(shownName(), "new sequence") << way.name;
        EXPECT_EQ(ui_->seqNextBank_, 1) << way.name;
        routerPass();
        EXPECT_EQ(sequencer_.currentBank(), 1) << way.name;
        EXPECT_EQ(sequencer_.currentSeq(), 2) << way.name;
        EXPECT_FALSE(sequencer_.currentSequence().steps[0].notes[0].Active) << way.name;
        // -1 means no lock. The default content drops the lock on patch 5, which is why the
        // callback stays silent below.
        EXPECT_EQ(sequencer_.currentSequence().PatchLockPatch, -1) << way.name;
        EXPECT_TRUE(sequencer_.currentSequence().modified) << way.name;
        // The working sequence and the saved one are separate copies: the note is inactive in the
        // first and still 64 in the second.
        EXPECT_EQ(sequencer_.savedCurrent().steps[0].notes[0].Pitch, 64)
            << way.name << ": the saved sequence stays";
        EXPECT_TRUE(lockedPatches_.empty()) << way.name;
    }
}

TEST_F(UiSeqConfirmScreensTest, PatchLockQuestionNamesCurrentSequenceByItsWorkingName) {
    auto& screen = open<UiScreenConfirmSeqPatchLock>(CONFIRM_PATCH_LOCK, 1, 2);
    // Bank 2 is not loaded, so the name comes from the library.
    EXPECT_STREQ(screen.nameText(), "LOAD SEQ: locked one");
    EXPECT_EQ(text(screen.questionLabel()), "SEQUENCE HAS PATCH LOCK\nLOAD WITH PATCH?");
    ui::refreshDisplayNow();
    EXPECT_TRUE(
        testsupport::matchesReference(platform::framebuffer(), "ui/confirm_seq_patch_lock"));

    // Sequence 1 of bank 1 is the current one and now has two names; the question must show the
    // working name, not the stored one.
    sequencer_.seqManager().library_.itemNames_[0][0] = "stored";
    ui_->sequenceName_.set("working");
    ui_->showScreen(29);
    open<UiScreenConfirmSeqPatchLock>(CONFIRM_PATCH_LOCK, 0, 0);
    EXPECT_STREQ(screen.nameText(), "LOAD SEQ: working");
}

TEST_F(UiSeqConfirmScreensTest, SeqPlusPatchLoadsWithTheLockedPatchAndLoadSeqWithout) {
    open<UiScreenConfirmSeqPatchLock>(CONFIRM_PATCH_LOCK, 1, 2);
    soft(3);  // LOAD SEQ
    EXPECT_EQ(ui_->currentScreen(), 29);
    // Both answers post command 1; whether the locked patch comes along shows only in the
    // callback's list.
    EXPECT_EQ(sequencer_.pendingCommand(), 1);
    routerPass();
    EXPECT_EQ(sequencer_.currentBank(), 1);
    EXPECT_EQ(sequencer_.currentSeq(), 2);
    EXPECT_TRUE(lockedPatches_.empty());

    // Goes back to the first sequence so that the second load is a real change.
    sequencer_.postCommand(SeqCommand::Load, {0, 0, 0, 0});
    routerPass();
    open<UiScreenConfirmSeqPatchLock>(CONFIRM_PATCH_LOCK, 1, 2);
    soft(0);  // SEQ + PATCH
    EXPECT_EQ(sequencer_.pendingCommand(), 1);
    routerPass();
    EXPECT_EQ(sequencer_.currentSeq(), 2);
    ASSERT_EQ(lockedPatches_.size(), 1u);
    EXPECT_EQ(lockedPatches_[0], std::make_pair(3, 4));
}

TEST_F(UiSeqConfirmScreensTest, SeqPlusPatchWhilePlayingOnlyQueuesAndTheLaterLoadTakesThePatch) {
    // The router pass makes the sequencer take up the play request before the question is
    // answered.
    sequencer_.settings().playRequest.store(true);
    routerPass();
    open<UiScreenConfirmSeqPatchLock>(CONFIRM_PATCH_LOCK, 1, 2);
    soft(0);
    // Command 2 instead of 1, because the transport runs.
    EXPECT_EQ(sequencer_.pendingCommand(), 2) << "queued";
    routerPass();
    EXPECT_EQ(sequencer_.currentBank(), 0) << "nothing loaded yet";
    EXPECT_TRUE(lockedPatches_.empty());

    sequencer_.settings().playRequest.store(false);  // the transport stops: the change is made
    routerPass();
    EXPECT_EQ(sequencer_.currentBank(), 1);
    EXPECT_EQ(sequencer_.currentSeq(), 2);
    // The answer given while playing was kept with the queued change, so the patch arrives once,
    // together with the sequence.
    ASSERT_EQ(lockedPatches_.size(), 1u);
    EXPECT_EQ(lockedPatches_[0], std::make_pair(3, 4));
}

}  // namespace
