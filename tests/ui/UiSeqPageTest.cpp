// The sequence page and the copy-sequence screen over a real sequencer and library on a fresh
// card, the router's passes run by hand: the labels, choosing (loaded at once or queued), the
// locked sequence, the bank blink, SHIFT's patch lock and chain entry, init, compare, rename
// with the card taking or refusing it, and the copy walk; with pictures of both screens.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "midi/MidiScheduler.h"
#include "platform/Commands.h"
#include "platform/DataRoot.h"
#include "platform/Framebuffer.h"
#include "sequencer/Sequencer.h"
#include "tests/support/ReferenceImage.h"
#include "tests/ui/UiMainFixture.h"
#include "ui/UiDisplay.h"
#include "ui/UiScreenConfirms.h"
#include "ui/UiScreenEditName.h"
#include "ui/UiScreenProgPages.h"
#include "ui/UiScreenSeqScreens.h"

namespace {

using ui::CopySeqMode;
using ui::UiScreenProgCopySeq;
using ui::UiScreenProgSeq;

// Drives the sequence page, the name editor, the sequence-bank page and the copy screen by raised
// requests, with a real sequencer and library behind them. A pump lets the UI handle the input and
// perhaps post a command, a router pass carries the command out, and a further pump brings labels
// and lights up to date. Tests look between these steps to tell what was only asked for from what
// was done. Renames work on real files, so names, paths and contents are checked together. The
// rename and copy fixtures derive from the first one and start from the same opened page.
constexpr int STEADY = 2;
// These are values of ledMode_, which is separate from the brightness in ledLevel_: the loaded
// sequence's button is in mode 2 at level 127.
constexpr int HELD = 1;
constexpr int BLINKING = 4;

class UiSeqPageTest : public uitest::UiMainWithEngineTest {
  protected:
    void SetUp() override {
        UiMainWithEngineTest::SetUp();
        sequencer_.seqManager().loadLibrary(sequencer_.banks());
        // Attached before section(4) opens the page, since the page reads its labels from the
        // sequencer.
        ui_->sequencer_ = &sequencer_;
        page_ = static_cast<UiScreenProgSeq*>(ui_->screen(29));
        copy_ = static_cast<UiScreenProgCopySeq*>(ui_->screen(34));
        // Section button 4 leads to screen 29, so the tests start on the sequence page.
        section(4);
    }
    void pump() { ui_->pumpOnce(); }
    // The router's pass: the mailbox and the piano roll.
    void route() { sequencer_.update(++tick_); }
    void press(ui::UiRequest& request) {
        request.raise();
        pump();
    }
    void section(int button) {
        // The index is stored before the request is raised, because the pump reads it while
        // handling the request. progStep keeps the same order.
        ui_->requests_.progStateButton_.set(button);
        press(ui_->requests_.progStateRequest_);
    }
    void soft(int i) { press(ui_->requests_.softButtonPressed_[static_cast<std::size_t>(i)]); }
    void progStep(int i) {
        ui_->requests_.progStepPressIndex_.set(i);
        press(ui_->requests_.progStepPressed_);
    }
    void shift(bool held) {
        // SHIFT is a state, not a request: it is written to the panel and the next pump notices
        // the change.
        panel_->shiftButton.state_ = held ? 1 : 0;
        pump();
    }
    storage::DiskManager& library() { return sequencer_.seqManager().library_; }
    // The path is made from the item's present name, so after a rename the same call gives the new
    // file. A test that needs the old path or contents must fetch them beforehand.
    std::string file(int bank, int seq) {
        return platform::hostPath(library().itemFile(bank, seq));
    }
    static std::string contents(const std::string& path) {
        // A file that cannot be opened gives an empty string, not an error.
        std::ifstream in(path);
        std::stringstream s;
        s << in.rdbuf();
        return s.str();
    }
    // A sequence of the given last step saved under a name.
    void store(int bank, int seq, const std::string& name, int length) {
        // The name is set before the save because the file is named after it.
        library().itemNames_[bank][seq] = name;
        Sequence& s = sequencer_.banks()[bank].sequences[seq];
        // This resets the sequencer's own copy in the bank, not a local one, so earlier edits of
        // that sequence are gone.
        s = Sequence{};
        // Length holds the index of the last step: 0 is one step and 15 is sixteen.
        s.Length = length;
        // A failed assertion leaves only this helper; the test that called it goes on.
        ASSERT_EQ(
            sequencer_.seqManager().saveSequence(bank, seq, s, sequencer_.banks()[bank].settings),
            0);
    }
    int led(int i) const { return panel_->stepButton[i].ledMode_.load(); }
    int level(int i) const { return panel_->stepButton[i].ledLevel_.load(); }

    // Must stay above the sequencer, which takes a reference to it when it is constructed.
    MidiScheduler scheduler_;
    Sequencer sequencer_{scheduler_};
    UiScreenProgSeq* page_ = nullptr;
    UiScreenProgCopySeq* copy_ = nullptr;
    std::uint32_t tick_ = 0;
};

TEST_F(UiSeqPageTest, ShowsTheLoadedSequenceTempoAndDivision) {
    store(0, 0, "first", 0);
    pump();
    EXPECT_EQ(ui_->currentScreen(), 29);
    EXPECT_STREQ(page_->stepsText(), "1 STEP");
    EXPECT_STREQ(page_->positionText(), "B:01S:01");
    EXPECT_STREQ(page_->nameText(), "first");
    // Written straight into the working sequence, with no load in between, so only the pump can
    // bring the new count to the label.
    sequencer_.currentSequence().Length = 15;
    pump();
    EXPECT_STREQ(page_->stepsText(), "16 STEPS") << "a length edit shows without a reload";
    // The tempo that plays, which the router hands to the engine, not the BPM pot's own value.
    panel_->internalTempo.setUnitValue(95.0f);
    panel_->bpm.setUnitValue(200.0f);
    pump();
    EXPECT_STREQ(page_->tempoText(), "95 BPM");

    struct Case {
        int division;
        bool perStep;
        const char* text;
    };
    // Division 10 gives 1/4 and 17 gives 1/16T. 24 and -1 have no name, which leaves the suffix
    // with its leading space. Per-step mode wins even over the valid division 10.
    for (const Case& c :
         {Case{10, false, "1/4 CLK DIV"}, Case{17, false, "1/16T CLK DIV"},
          Case{24, false, " CLK DIV"}, Case{-1, false, " CLK DIV"}, Case{10, true, "PER-STEP"}}) {
        // Both lambdas keep a reference to this turn's case, and are replaced in the next turn
        // before the page is pumped again.
        ui_->dividerIndices_ = [&c](int) { return ui::UiDividerIndices{c.division, c.division}; };
        ui_->perStepMode_ = [&c] { return c.perStep; };
        pump();
        EXPECT_STREQ(page_->divisionText(), c.text) << c.division << " " << c.perStep;
    }
}

TEST_F(UiSeqPageTest, StoppedAButtonLoadsAtOnceAndLightsSteadily) {
    store(0, 5, "five", 3);
    progStep(5);
    // With the transport stopped the page posts a plain load; the sequencer has not changed yet.
    EXPECT_EQ(sequencer_.pendingCommand(), static_cast<int>(SeqCommand::Load));
    route();
    pump();
    EXPECT_EQ(sequencer_.currentSeq(), 5);
    // Indices count from 0 and labels from 1: bank 0 and sequence 5 read as B:01S:06, and a Length
    // of 3 as 4 STEPS.
    EXPECT_STREQ(page_->positionText(), "B:01S:06");
    EXPECT_STREQ(page_->stepsText(), "4 STEPS");
    EXPECT_EQ(level(5), 127);
    EXPECT_EQ(led(5), STEADY);
    EXPECT_EQ(level(0), 0);
}

TEST_F(UiSeqPageTest, RunningAButtonOnlyQueuesTheChangeAndBlinks) {
    sequencer_.settings().seqChangeImmediate.store(false);
    // No router pass runs between this and the press, so the choice of LoadAtEnd follows from the
    // request flag alone.
    sequencer_.settings().playRequest.store(true);
    progStep(9);
    EXPECT_EQ(sequencer_.pendingCommand(), static_cast<int>(SeqCommand::LoadAtEnd));
    route();
    pump();
    // The router pass took the command from the mailbox but only noted the change, so button 10
    // blinks while sequence 1 stays current and named in the label.
    EXPECT_TRUE(sequencer_.changePending());
    EXPECT_EQ(led(9), BLINKING);
    EXPECT_EQ(sequencer_.currentSeq(), 0);
    EXPECT_STREQ(page_->positionText(), "B:01S:01");
    EXPECT_EQ(level(0), 127) << "the playing sequence stays lit";
    // With immediate change the same press loads at once.
    sequencer_.settings().seqChangeImmediate.store(true);
    progStep(9);
    EXPECT_EQ(sequencer_.pendingCommand(), static_cast<int>(SeqCommand::Load));
    sequencer_.settings().playRequest.store(false);
}

TEST_F(UiSeqPageTest, ALockedSequenceAsksFirst) {
    auto* confirm = static_cast<ui::UiScreenConfirmSeqPatchLock*>(ui_->screen(45));
    // The bank the step buttons address is kept apart from the loaded bank, so the press below
    // means sequence 8 of bank 4.
    ui_->seqNextBank_ = 3;
    sequencer_.banks()[3].sequences[7].PatchLockPatch = 2;
    sequencer_.banks()[3].sequences[7].PatchLockBank = 1;
    progStep(7);
    EXPECT_EQ(ui_->currentScreen(), 45);
    // The confirmation gets bank and sequence from the page, since neither is the current one.
    EXPECT_EQ(confirm->bank_, 3);
    EXPECT_EQ(confirm->sequence_, 7);
    EXPECT_EQ(sequencer_.pendingCommand(), 0) << "nothing loads before the answer";
}

TEST_F(UiSeqPageTest, PositionBlinksWhileTheButtonsAddressAnotherBank) {
    ui_->seqNextBank_ = 2;
    std::string phases;
    for (int i = 0; i < 20; ++i) {
        pump();
        phases += page_->positionShown() ? '1' : '0';
    }
    // The label changes on pumps 5, 10, 15 and 20. The first run is therefore four pumps long, the
    // next three are five, and the last pump starts a new one.
    EXPECT_EQ(phases, "11110000011111000001");
    // The lights belong to the addressed bank, so the loaded sequence of another bank must not
    // light its button fully.
    EXPECT_NE(level(0), 127) << "the shown sequence is not in the addressed bank";
    progStep(4);  // a sequence of bank 2: loaded, the blink ends
    route();
    pump();
    EXPECT_TRUE(page_->positionShown());
    EXPECT_STREQ(page_->positionText(), "B:03S:05");
    // Six pumps are longer than one blink phase of five, so a blink still running would have shown
    // up.
    for (int i = 0; i < 6; ++i) pump();
    EXPECT_TRUE(page_->positionShown());
}

TEST_F(UiSeqPageTest, ShiftLocksThePatchAndHidesTheOtherButtons) {
    // The lock takes these two values as they are, with no shift to counting from 1.
    patches_->currentBank_ = 4;
    patches_->currentPatch_ = 9;
    shift(true);
    EXPECT_TRUE(page_->shiftLabels());
    EXPECT_TRUE(lv_obj_has_flag(page_->softButton(0), LV_OBJ_FLAG_HIDDEN));
    EXPECT_EQ(page_->softButtonText(2), 482);
    EXPECT_EQ(page_->softButtonText(3), 481);
    // The requests are raised although the buttons are hidden, because the panel's keys still
    // work; the page itself has to ignore them. Screen and mode together show that neither button
    // led anywhere.
    soft(0);
    soft(1);
    EXPECT_EQ(ui_->currentScreen(), 29) << "hidden buttons do nothing";
    EXPECT_EQ(ui_->currentMode(), 4);

    soft(2);
    // A reference to the working sequence, so the checks after the second press see the cleared
    // lock without fetching it again.
    const Sequence& live = sequencer_.currentSequence();
    EXPECT_EQ(live.PatchLockBank, 4);
    EXPECT_EQ(live.PatchLockPatch, 9);
    EXPECT_TRUE(page_->softButtonPressed(2));
    // The button shows pressed right after the press, while the modified mark is checked one pump
    // later.
    pump();
    EXPECT_TRUE(page_->modifiedShown());
    // The second press takes the lock off, and both fields go back to -1, not just the patch.
    soft(2);
    EXPECT_EQ(live.PatchLockPatch, -1);
    EXPECT_EQ(live.PatchLockBank, -1);
    EXPECT_FALSE(page_->softButtonPressed(2));

    shift(false);
    EXPECT_FALSE(lv_obj_has_flag(page_->softButton(0), LV_OBJ_FLAG_HIDDEN));
    EXPECT_EQ(page_->softButtonText(2), 479);
    EXPECT_EQ(page_->softButtonText(3), 552);
}

TEST_F(UiSeqPageTest, ChainEntryFillsEmptyEntriesThenOverwritesAtTheCursor) {
    auto* chain = static_cast<ui::UiScreenSeqChain*>(ui_->screen(54));
    shift(true);
    soft(3);
    EXPECT_EQ(ui_->currentScreen(), 54);
    EXPECT_TRUE(sequencer_.settings().chainMode.load());
    // While the page is in this state, step buttons write into the chain order and do not choose a
    // sequence, even though screen 54 is the one shown.
    EXPECT_EQ(page_->initHold(), UiScreenProgSeq::CHAIN_ENTRY);
    for (int i : {3, 1, 4, 1, 5, 9, 2, 6}) progStep(i);
    // Held by reference, so the same name shows the array again after the later presses.
    const auto& order = sequencer_.banks()[0].settings.ChainOrder;
    EXPECT_EQ(order, (std::array<std::int32_t, 8>{3, 1, 4, 1, 5, 9, 2, 6}));
    EXPECT_EQ(chain->entryCursor_, 0);
    chain->entryCursor_ = 6;
    // From cursor 6, 11 goes to index 6 and 12 to index 7; the cursor wraps to 0, where 13
    // replaces the 3, and it ends at 1.
    for (int i : {11, 12, 13}) progStep(i);
    EXPECT_EQ(order, (std::array<std::int32_t, 8>{13, 1, 4, 1, 5, 9, 11, 12}))
        << "the cursor wraps after entry 8";
    EXPECT_EQ(chain->entryCursor_, 1);
    EXPECT_EQ(sequencer_.pendingCommand(), 0) << "chain entry loads nothing";
    shift(false);
    // Opening the section again shows the page afresh, and that is what turns chain mode off.
    section(4);
    EXPECT_FALSE(sequencer_.settings().chainMode.load()) << "shown again, the chain is off";
}

TEST_F(UiSeqPageTest, InitAskedForTheShownSequenceUnlessUsedWithAnotherButton) {
    auto* confirm = static_cast<ui::UiScreenConfirmInitSeq*>(ui_->screen(44));
    // Makes sequence 7 current, so that the index handed to the confirmation cannot be right by
    // being 0.
    progStep(6);
    route();
    pump();
    // Init acts on release, not on press. That leaves time to see whether it is used together with
    // another button.
    ui_->requests_.initPressed_.raise();
    pump();
    progStep(2);
    EXPECT_EQ(sequencer_.pendingCommand(), 0) << "init held: the buttons choose nothing";
    ui_->requests_.initReleased_.raise();
    pump();
    EXPECT_EQ(ui_->currentScreen(), 44);
    // The current sequence, not the button 3 pressed meanwhile: a step button during the hold
    // neither loads nor changes the target, and does not call off the init.
    EXPECT_EQ(confirm->sequence_, 6);
    EXPECT_EQ(confirm->bank_, 0);

    section(4);
    // The handlers are called directly here. The middle call marks the hold as used, so the
    // release opens no confirmation and the state returns to IDLE.
    page_->onInitPress();
    page_->onInitUsedElsewhere();
    page_->onInitRelease();
    EXPECT_EQ(ui_->currentScreen(), 29);
    EXPECT_EQ(page_->initHold(), UiScreenProgSeq::IDLE);
}

TEST_F(UiSeqPageTest, CompareHeldIsTheSequenceCompareFlag) {
    press(ui_->requests_.comparePressed_);
    // The flag is set by the pump alone; no router pass is needed for the sequencer's settings to
    // show it.
    EXPECT_TRUE(sequencer_.settings().compareHeld.load());
    press(ui_->requests_.compareReleased_);
    EXPECT_FALSE(sequencer_.settings().compareHeld.load());
}

TEST_F(UiSeqPageTest, PictureOfTheMainState) {
    store(0, 0, "bassline", 15);
    Sequence& s = sequencer_.currentSequence();
    // The grid starts at pitch 36, and a note's column is its pitch minus that: 36, 48 and 77 fall
    // on columns 0, 12 and 41. The row is the step's distance from the playing one.
    s.steps[0].notes[0] = SeqNote{36, 0.5f, 100, 0, 0, false, true};
    s.steps[1].notes[0] = SeqNote{48, 0.5f, 100, 0, 0, false, true};
    s.steps[2].notes[0] = SeqNote{77, 0.5f, 100, 0, 0, false, true};
    s.modified = true;
    ui_->dividerIndices_ = [](int) { return ui::UiDividerIndices{16, 16}; };
    section(4);
    // The router pass writes the notes into the grid's model and the pump paints them. In the
    // reverse order the picture would lack the notes.
    route();
    pump();
    // The playing step on the keyboard at the first column; the next steps an octave up and at
    // the last column.
    EXPECT_EQ(page_->grid().drawnCell(0, 0), 1);
    EXPECT_EQ(page_->grid().drawnCell(1, 12), 1);
    EXPECT_EQ(page_->grid().drawnCell(2, 41), 1);
    ui::refreshDisplayNow();
    EXPECT_TRUE(testsupport::matchesReference(platform::framebuffer(), "ui/sequence_page"));
}

// --- Rename through the name editor ---

class UiSeqRenameTest : public UiSeqPageTest {
  protected:
    // Opens the editor with soft button 1 and hands the name straight to its callback, in place of
    // typing it. The pump then lets the page show the result.
    void rename(const std::string& name) {
        soft(0);
        ASSERT_EQ(ui_->currentScreen(), 62);
        auto* editor = static_cast<ui::UiScreenEditName*>(ui_->screen(62));
        // The callback is set when the page opens the editor, so the screen has to be open before
        // it is called.
        ASSERT_NE(editor->nameCallback_, nullptr);
        (*editor->nameCallback_)(name);
        pump();
    }
};

TEST_F(UiSeqRenameTest, TheEditorStartsFromTheShownName) {
    store(0, 0, "a long sequence name", 15);
    pump();
    soft(0);
    auto* editor = static_cast<ui::UiScreenEditName*>(ui_->screen(62));
    EXPECT_EQ(editor->maxLength_, 12);
    EXPECT_EQ(editor->returnScreen_, 29);
    // The editor starts with at most 12 characters; a longer library name is cut, which turns "a
    // long sequence name" into "a long seque".
    EXPECT_EQ(editor->currentName(), library().itemNames_[0][0].substr(0, 12));
    editor->cancel();
    EXPECT_EQ(ui_->currentScreen(), 29);
}

TEST_F(UiSeqRenameTest, RenamesTheFileAndKeepsItsData) {
    store(0, 0, "old", 6);
    // Read before the rename, because afterwards file(0, 0) points to the new name.
    const std::string before = contents(file(0, 0));
    rename("new name");
    EXPECT_EQ(ui_->currentScreen(), 29);
    EXPECT_EQ(library().itemNames_[0][0], "new name");
    EXPECT_FALSE(std::filesystem::exists(
        platform::hostPath(library().itemPath(0, library().bankPath(0)) + "old.jvseq")));
    // The same contents under the new path show that the file was moved with its data and not
    // written from the working copy.
    EXPECT_EQ(contents(file(0, 0)), before);
    EXPECT_STREQ(page_->nameText(), "new name");
    EXPECT_EQ(sequencer_.pendingCommand(), 0) << "a plain rename loads nothing";
}

TEST_F(UiSeqRenameTest, ANeverSavedSequenceIsSavedUnderTheNewName) {
    Sequence& live = sequencer_.currentSequence();
    live.Length = 4;
    live.modified = true;
    // The condition this test rests on: without a file there is nothing to rename, so the name
    // leads to a save.
    ASSERT_FALSE(std::filesystem::exists(file(0, 0)));
    rename("fresh");
    EXPECT_EQ(ui_->currentScreen(), 29);
    EXPECT_EQ(library().itemNames_[0][0], "fresh");
    EXPECT_TRUE(std::filesystem::exists(file(0, 0)));
    // The edit mark is gone as soon as the save is done, while the sequencer's saved copy follows
    // only with the router pass below.
    EXPECT_FALSE(live.modified);
    EXPECT_STREQ(page_->nameText(), "fresh");
    route();
    EXPECT_EQ(sequencer_.savedCurrent().Length, 4) << "what is on the card is the saved state";
}

// The card refuses: a file of the new name is in the folder already. The sequence is written
// to its old file and the page works on.
TEST_F(UiSeqRenameTest, ARefusedRenameKeepsTheLibraryWhole) {
    store(0, 0, "keep", 6);
    const std::string folder = platform::hostPath(library().itemPath(0, library().bankPath(0)));
    // The temporary stream closes at the end of the statement, so the file is complete on disk
    // before the rename runs into it.
    std::ofstream(folder + "/taken.jvseq") << "stray";
    // An unsaved edit that must survive the refusal: after the router pass it turns up as the
    // saved length 9.
    sequencer_.currentSequence().Length = 9;
    rename("taken");
    EXPECT_EQ(ui_->currentScreen(), 29);
    EXPECT_EQ(library().itemNames_[0][0], "keep");
    EXPECT_EQ(contents(folder + "/taken.jvseq"), "stray");
    ASSERT_TRUE(std::filesystem::exists(file(0, 0)));
    // Looks for a field name in the old file, to show that it holds sequence data and was not left
    // empty.
    EXPECT_NE(contents(file(0, 0)).find("Length"), std::string::npos);
    EXPECT_STREQ(page_->nameText(), "keep");
    // Still usable: the saved state follows the card, and another sequence loads.
    route();
    EXPECT_EQ(sequencer_.savedCurrent().Length, 9);
    // A further press must still post a load, so the refusal has not left the page stuck.
    progStep(3);
    EXPECT_EQ(sequencer_.pendingCommand(), static_cast<int>(SeqCommand::Load));
}

// A sequence without a file is saved by the rename; a card that refuses the write says so.
TEST_F(UiSeqRenameTest, ASaveInPlaceOfTheRenameTheCardRefusesShowsFailure) {
    ASSERT_FALSE(std::filesystem::exists(file(0, 0)));
    // Makes the Rename command answer with status 1. The save depends on that command too, so no
    // file appears under the new name.
    platform::commands().scriptStatus(platform::CommandKind::Rename, 1);
    rename("fresh");
    EXPECT_EQ(ui_->currentScreen(), 29);
    EXPECT_FALSE(std::filesystem::exists(file(0, 0)));
    // The page is back on screen with its popup visible; the popup's first child is the label with
    // the message.
    EXPECT_FALSE(lv_obj_has_flag(page_->popup(), LV_OBJ_FLAG_HIDDEN));
    EXPECT_STREQ(lv_label_get_text(lv_obj_get_child(page_->popup(), 0)), "FAILURE");
}

TEST_F(UiSeqRenameTest, ABlankNameChangesNothing) {
    store(0, 0, "keep", 6);
    // Spaces alone do not count as a name: the old name and file stay and nothing is posted.
    rename("   ");
    EXPECT_EQ(ui_->currentScreen(), 29);
    EXPECT_EQ(library().itemNames_[0][0], "keep");
    EXPECT_TRUE(std::filesystem::exists(file(0, 0)));
    EXPECT_EQ(sequencer_.pendingCommand(), 0);
}

// --- The sequence-bank page's rename ---

TEST_F(UiSeqRenameTest, BankRenameRenamesTheNameFileOrKeepsTheOldName) {
    soft(2);
    ASSERT_EQ(ui_->currentScreen(), 36);
    progStep(5);  // bank 6
    soft(0);
    ASSERT_EQ(ui_->currentScreen(), 62);
    auto* editor = static_cast<ui::UiScreenEditName*>(ui_->screen(62));
    // Bank names are limited to 9 characters, against 12 for sequences, and the editor returns to
    // the bank page, not to the sequence page.
    EXPECT_EQ(editor->maxLength_, 9);
    EXPECT_EQ(editor->returnScreen_, 36);
    (*editor->nameCallback_)("drums");
    pump();
    EXPECT_EQ(ui_->currentScreen(), 36);
    EXPECT_EQ(library().bankNames_[5], "drums");
    EXPECT_TRUE(std::filesystem::exists(platform::hostPath(library().bankFile(5))));
    // A name whose file is there already is refused; the old name and file stay.
    std::ofstream(platform::hostPath(library().bankPath(5) + "taken.bank"));
    // Opens the editor again for the same bank, so the callback is set anew; the editor pointer
    // from above still holds.
    soft(0);
    (*editor->nameCallback_)("taken");
    pump();
    EXPECT_EQ(ui_->currentScreen(), 36);
    // The name in memory must stay with the file: had it changed despite the refusal, bankFile
    // would point to the other file.
    EXPECT_EQ(library().bankNames_[5], "drums");
    EXPECT_TRUE(std::filesystem::exists(platform::hostPath(library().bankFile(5))));
}

// --- Copy sequence ---

class UiCopySeqTest : public UiSeqPageTest {
  protected:
    void openCopy() {
        press(ui_->requests_.copyPressed_);
        ASSERT_EQ(ui_->currentScreen(), 34);
    }
};

TEST_F(UiCopySeqTest, WalkChoosesSequenceThenBank) {
    store(0, 2, "source", 7);
    store(0, 7, "target", 3);
    // The copy source is the sequence that is loaded when the copy screen opens, so it is chosen
    // and routed first.
    progStep(2);
    route();
    pump();
    openCopy();
    EXPECT_EQ(ui_->currentMode(), 13);
    EXPECT_EQ(panel_->copyButton.ledLevel_.load(), 127);
    // With no destination yet, the prompt shows, the first soft button is hidden and enter has no
    // effect.
    EXPECT_EQ(copy_->currentIndex(), CopySeqMode::WaitingOnFirstToSeq);
    EXPECT_TRUE(copy_->promptShown());
    EXPECT_TRUE(lv_obj_has_flag(copy_->softButton(0), LV_OBJ_FLAG_HIDDEN));
    // The source blinks, and the other buttons carry the held light as possible destinations.
    EXPECT_EQ(led(2), BLINKING);
    EXPECT_EQ(led(3), HELD);
    press(ui_->requests_.enterPressed_);
    EXPECT_EQ(ui_->currentScreen(), 34) << "nothing to confirm before a destination";

    progStep(7);
    EXPECT_EQ(copy_->currentIndex(), CopySeqMode::SelectNewToSeq);
    EXPECT_FALSE(copy_->promptShown());
    EXPECT_STREQ(copy_->sourceText(), ":B01:S03");
    EXPECT_EQ(copy_->sourceNameText(), "source");
    EXPECT_STREQ(copy_->destText(), ":B01:S08");
    EXPECT_EQ(copy_->destNameText(), "target");
    EXPECT_EQ(led(2), BLINKING);
    EXPECT_EQ(led(7), BLINKING);
    EXPECT_EQ(led(0), HELD);

    // Soft button 3 switches the step buttons between choosing a sequence and choosing a bank. In
    // bank mode button 4 changes only the bank, so :B01:S08 becomes :B04:S08.
    soft(2);
    EXPECT_EQ(copy_->currentIndex(), CopySeqMode::SelectToBank);
    EXPECT_TRUE(copy_->softButtonPressed(2));
    progStep(3);
    EXPECT_EQ(copy_->destBank_, 3);
    EXPECT_STREQ(copy_->destText(), ":B04:S08");
    EXPECT_EQ(led(0), BLINKING) << "the source's bank";
    EXPECT_EQ(led(3), BLINKING);
    // The lights now stand for banks, so button 8 no longer marks the chosen sequence and drops to
    // the held light.
    EXPECT_EQ(led(7), HELD);
    ui::refreshDisplayNow();
    EXPECT_TRUE(testsupport::matchesReference(platform::framebuffer(), "ui/copy_sequence_bank"));
    soft(2);
    EXPECT_EQ(copy_->currentIndex(), CopySeqMode::SelectNewToSeq);
    EXPECT_EQ(copy_->destBank_, 3) << "the bank choice is kept";
}

TEST_F(UiCopySeqTest, ConfirmLoadsTheDestinationWithTheSourceAsAnEdit) {
    store(0, 2, "source", 7);
    store(1, 4, "target", 3);
    // Put into the bank in memory before the source is loaded, so it counts as stored content and
    // must arrive with the copy.
    sequencer_.banks()[0].sequences[2].steps[0].notes[0] = SeqNote{50, 0.5f, 90, 0, 0, false, true};
    progStep(2);
    route();
    pump();
    sequencer_.currentSequence().Length = 11;  // an unsaved edit of the source
    openCopy();
    // Sequence 5 is chosen first, then bank 2, and soft button 1 confirms, so the destination is
    // index 4 of bank 1.
    progStep(4);
    soft(2);
    progStep(1);
    soft(0);
    EXPECT_EQ(ui_->currentScreen(), 29);
    EXPECT_EQ(ui_->currentMode(), 4);
    EXPECT_EQ(panel_->copyButton.ledLevel_.load(), 0);
    // One command does the load and the copy together, so there is no pass in which the
    // destination is loaded with its old content.
    EXPECT_EQ(sequencer_.pendingCommand(), static_cast<int>(SeqCommand::LoadAndCopy));
    route();
    pump();
    EXPECT_EQ(sequencer_.currentBank(), 1);
    EXPECT_EQ(sequencer_.currentSeq(), 4);
    const Sequence& now = sequencer_.currentSequence();
    EXPECT_EQ(now.Length, 7) << "the source's saved content, not its edit";
    EXPECT_EQ(now.steps[0].notes[0].Pitch, 50);
    EXPECT_TRUE(now.modified);
    EXPECT_STREQ(page_->positionText(), "B:02S:05");
    // The page shows the source's name for the unsaved copy, while the library keeps "target" for
    // that slot.
    EXPECT_STREQ(page_->nameText(), "source");
    EXPECT_EQ(library().itemNames_[1][4], "target") << "nothing is written to the card";
    // Leaving the source dropped its unsaved length of 11.
    EXPECT_EQ(sequencer_.banks()[0].sequences[2].Length, 7) << "the source went back";
    // Another sequence loaded without a save reverts the destination.
    progStep(0);
    route();
    // 3 is the length the target was stored with: the copy was only a working edit and is lost
    // when another sequence is loaded.
    EXPECT_EQ(sequencer_.banks()[1].sequences[4].Length, 3);
}

TEST_F(UiCopySeqTest, CancelBackAndMoreLeaveEverythingUnchanged) {
    // Cancel and back are tried after a destination was chosen, when there is something to
    // discard.
    for (ui::UiRequest* way :
         {&ui_->requests_.softButtonPressed_[3], &ui_->requests_.backPressed_}) {
        openCopy();
        progStep(5);
        press(*way);
        EXPECT_EQ(ui_->currentScreen(), 29);
        EXPECT_EQ(ui_->currentMode(), 4);
        EXPECT_EQ(sequencer_.pendingCommand(), 0);
        EXPECT_EQ(panel_->copyButton.ledLevel_.load(), 0);
        // Button 6 blinked as the destination; back on the page it must be steady again, with no
        // trace of the choice.
        EXPECT_EQ(led(5), STEADY);
    }
    openCopy();
    progStep(5);
    // Called directly, not through a request; the mode must return to 4 and the mailbox stay
    // empty.
    copy_->onMoreButton(0);
    EXPECT_EQ(ui_->currentMode(), 4);
    EXPECT_EQ(sequencer_.pendingCommand(), 0);
}

}  // namespace
