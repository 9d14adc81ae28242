// The save-sequence screen over a real sequencer and library on a fresh card: opened from the
// step page on the shown sequence, a destination sequence and bank chosen with the step
// buttons, cancelled without a write, and saved under a name into its file with the copy
// command posted; with a picture of the chosen destination.
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>

#include "midi/MidiScheduler.h"
#include "platform/DataRoot.h"
#include "platform/Framebuffer.h"
#include "sequencer/Sequencer.h"
#include "tests/support/ReferenceImage.h"
#include "tests/ui/UiSequencerFixture.h"
#include "ui/UiDisplay.h"
#include "ui/UiScreenEditName.h"
#include "ui/UiScreenProgPages.h"

namespace {

using ui::SaveSeqMode;
using ui::UiScreenProgSaveSeq;

// Drives the save screen through the request flags the buttons raise, with SetUp() having opened
// it by a save press on the step page. Step buttons choose a sequence or a bank depending on the
// screen's mode, the name editor supplies the name, and saving writes the file and posts a copy
// command for the sequencer to run later. Leaving by save or by cancel leads back to the step
// page, screen 29 in mode 4. Banks and sequences count from 0 in the code and from 1 on the
// display.
class UiSaveSeqScreenTest : public uitest::UiSequencerTest {
  protected:
    void SetUp() override {
        UiSequencerTest::SetUp();
        sequencer_.seqManager().loadLibrary(sequencer_.banks());  // the library's folders
        // The cast is not checked, so screen 35 has to be the save-sequence screen.
        save_ = static_cast<UiScreenProgSaveSeq*>(ui_->screen(35));
        showStepPage();
        raise(ui_->requests_.savePressed_);
    }
    // Asks the library for the item's path and looks for it on the host, so it sees real writes
    // and not just the library's names.
    bool fileOf(int bank, int sequence) {
        const std::string file = sequencer_.seqManager().library_.itemFile(bank, sequence);
        return std::filesystem::exists(platform::hostPath(file));
    }

    UiScreenProgSaveSeq* save_ = nullptr;
};

TEST_F(UiSaveSeqScreenTest, OpensOnTheShownSequenceFromTheStepPage) {
    EXPECT_EQ(ui_->currentScreen(), 35);
    EXPECT_EQ(ui_->currentMode(), 14);
    EXPECT_EQ(save_->currentIndex(), SaveSeqMode::SelectToSeq);
    EXPECT_EQ(panel_->saveButton.ledLevel_.load(), 127);
    EXPECT_EQ(panel_->progSeqButton.ledLevel_.load(), 127);
    EXPECT_EQ(panel_->progStepButton.ledLevel_.load(), 0);
    EXPECT_EQ(save_->destSequence_, 0);
    EXPECT_EQ(text(save_->destPositionLabel()), ":B01:S01");
    // Mode 4 marks the chosen destination and mode 1 the other choices.
    EXPECT_EQ(panel_->stepButton[0].ledMode_.load(), 4);
    EXPECT_EQ(panel_->stepButton[1].ledMode_.load(), 1);
}

TEST_F(UiSaveSeqScreenTest, StepButtonsChooseSequenceThenBank) {
    stepButton(4);
    EXPECT_EQ(save_->destSequence_, 4);
    EXPECT_EQ(panel_->stepButton[4].ledMode_.load(), 4);
    EXPECT_EQ(panel_->stepButton[0].ledMode_.load(), 1);
    // From here the step buttons mean banks, until the sequence section button switches them back.
    raise(ui_->requests_.softButtonPressed_[2]);
    EXPECT_EQ(save_->currentIndex(), SaveSeqMode::SelectToBank);
    EXPECT_TRUE(save_->softButtonPressed(2));
    stepButton(2);
    EXPECT_EQ(save_->destBank_, 2);
    EXPECT_EQ(save_->destSequence_, 4) << "the bank choice keeps the sequence";
    // Bank 2 and sequence 4, each shown one higher.
    EXPECT_EQ(text(save_->destPositionLabel()), ":B03:S05");
    EXPECT_EQ(text(save_->destNameLabel()), "new sequence");
    // Draws at once, since the picture is compared with the framebuffer and not with the labels.
    ui::refreshDisplayNow();
    EXPECT_TRUE(testsupport::matchesReference(platform::framebuffer(), "ui/save_sequence_dest"));
    // The sequence section button goes back to choosing the sequence.
    ui_->requests_.progStateButton_.set(4);
    raise(ui_->requests_.progStateRequest_);
    EXPECT_EQ(save_->currentIndex(), SaveSeqMode::SelectToSeq);
    EXPECT_FALSE(save_->softButtonPressed(2));
}

TEST_F(UiSaveSeqScreenTest, CancelAndBackLeaveTheCardAlone) {
    for (ui::UiRequest* way :
         {&ui_->requests_.softButtonPressed_[3], &ui_->requests_.backPressed_}) {
        // Moves the destination away from the opening one, so a write by mistake would leave a
        // file at sequence 6.
        stepButton(6);
        raise(*way);
        EXPECT_EQ(ui_->currentScreen(), 29);
        EXPECT_EQ(ui_->currentMode(), 4);
        EXPECT_EQ(panel_->saveButton.ledLevel_.load(), 0);
        EXPECT_FALSE(fileOf(0, 6));
        // The way just tried has left the screen, so it is opened again for the next one.
        save_->open();
    }
}

TEST_F(UiSaveSeqScreenTest, SaveWritesTheFileUnderTheNameAndPostsTheCopy) {
    Sequence& live = sequencer_.currentSequence();
    // Pitch 60 serves as a mark to recognize the copied content by at the end.
    live.steps[0].notes[0] = SeqNote{60, 0.5f, 100, 0, 0, false, true};
    // Set by hand, so that the save can be seen to clear it.
    live.modified = true;
    stepButton(5);
    raise(ui_->requests_.softButtonPressed_[2]);
    stepButton(2);
    raise(ui_->requests_.softButtonPressed_[0]);
    EXPECT_EQ(save_->currentIndex(), SaveSeqMode::EditingName);
    EXPECT_EQ(ui_->currentScreen(), 62);
    EXPECT_EQ(panel_->stepButton[5].ledLevel_.load(), 127);
    EXPECT_EQ(panel_->stepButton[4].ledLevel_.load(), 0);

    // Called directly with a name, past the editor. The next test takes the way through the
    // editor's confirm.
    save_->saveCallback_("groove one");
    EXPECT_TRUE(fileOf(2, 5));
    EXPECT_EQ(sequencer_.seqManager().library_.itemNames_[2][5], "groove one");
    EXPECT_FALSE(live.modified) << "the source counts as saved";
    // The copy is only posted here. The current bank and sequence are checked after update() has
    // taken the command, with the file already written before that.
    EXPECT_EQ(sequencer_.pendingCommand(), 3);
    EXPECT_EQ(ui_->currentScreen(), 29);
    EXPECT_EQ(ui_->currentMode(), 4);
    // The router takes the copy: the destination becomes the current sequence.
    sequencer_.update(1);
    EXPECT_EQ(sequencer_.currentBank(), 2);
    EXPECT_EQ(sequencer_.currentSeq(), 5);
    EXPECT_EQ(sequencer_.currentSequence().steps[0].notes[0].Pitch, 60);
}

TEST_F(UiSaveSeqScreenTest, TheNameEditorStartsFromTheShownNameAndItsConfirmSaves) {
    ui::UiScreenEditName& editor = *ui_->editNameScreen_;
    sequencer_.renameSequence(0, 0, "first take");
    // SetUp() opened the screen before the rename, so it is opened again to pick up the new name.
    save_->open();
    // Sequence 9 is just the destination: the editor must still offer the name of the source,
    // "first take".
    stepButton(9);
    raise(ui_->requests_.enterPressed_);
    ASSERT_EQ(ui_->currentScreen(), 62);
    EXPECT_EQ(editor.currentName(), "first take");
    EXPECT_EQ(editor.maxLength_, UiScreenProgSaveSeq::NAME_LENGTH);
    EXPECT_EQ(editor.softButtonText(2), 940) << "SAVE SEQ";
    EXPECT_EQ(editor.returnScreen_, 35);

    // Cancelled on the editor: back at the destination choice; the editor keeps its cells.
    editor.randomName();
    pump();
    const std::string typed = editor.currentName();
    raise(ui_->requests_.softButtonPressed_[3]);
    EXPECT_EQ(ui_->currentScreen(), 35);
    EXPECT_EQ(save_->currentIndex(), SaveSeqMode::SelectToSeq);
    EXPECT_FALSE(fileOf(0, 9));
    raise(ui_->requests_.softButtonPressed_[0]);
    ASSERT_EQ(ui_->currentScreen(), 62);
    EXPECT_EQ(editor.currentName(), typed) << "entering again does not reload the name";

    // Confirms on the editor, where the same button opened it from the save screen above. The name
    // kept through the cancel is the one saved.
    raise(ui_->requests_.enterPressed_);
    EXPECT_EQ(ui_->currentScreen(), 29);
    EXPECT_TRUE(fileOf(0, 9));
    EXPECT_EQ(sequencer_.seqManager().library_.itemNames_[0][9], typed);
}

}  // namespace
