// The copy-patch screen and the timbre arrangement page over a real patch store: whole patches
// and single timbres copied as unsaved edits, the refused destinations and their lights, and
// sounds assembled from two patches' timbres.
#include <gtest/gtest.h>

#include "tests/support/ReferenceImage.h"
#include "tests/ui/ProgramScreensFixture.h"
#include "ui/UiPatchActions.h"
#include "ui/UiScreenProgPages.h"
#include "ui/UiScreenSystemScreens.h"

namespace {

using S = ui::CopyPatchState;

// Each test puts known values into patch slots, walks a screen with button presses, then reads the
// live panel to see which slot or timbre every value came from. Sources are read from the stored
// slots, so an edit made on the panel beforehand is lost on confirming. The result lands on the
// live panel, and the stored slots stay as they were. Both screens open from the patch page,
// screen 26, and return there after confirm, cancel or back from their first state.
class UiCopyArrangeTest : public uitest::ProgramScreensTest {
  protected:
    ui::UiScreenProgCopyPatch& copy() {
        return *static_cast<ui::UiScreenProgCopyPatch*>(ui_->screen(66));
    }
    ui::UiScreenArrangement& arrange() {
        return *static_cast<ui::UiScreenArrangement*>(ui_->screen(67));
    }
    // A slot whose global and per-timbre values tell where they came from.
    void storeSlot(int slot, float global, float a, float b) {
        // The values go through the live panel on their way to the slot, so the last slot stored
        // is also what the panel holds afterwards. Slots count sixteen to a bank from zero: 16 + 7
        // is patch 8 of bank 2.
        panel_->delayMix.setValue(global);
        panel_->glide.setTimbreValue(0, a);
        panel_->glide.setTimbreValue(1, b);
        patches_->storeCurrentToSlot(slot);
    }
    // Reads the live values, not a slot: one global parameter, then the same parameter for timbre
    // A and timbre B.
    void expectSound(float global, float a, float b) {
        EXPECT_NEAR(panel_->delayMix.value_, global, 1e-6f);
        EXPECT_NEAR(panel_->glide.valueA_, a, 1e-6f);
        EXPECT_NEAR(panel_->glide.valueB_, b, 1e-6f);
    }
};

TEST_F(UiCopyArrangeTest, APatchCopyBecomesAnUnsavedEditOfTheDestination) {
    storeSlot(0, 0.1f, 0.2f, 0.3f);
    storeSlot(16 + 7, 0.5f, 0.5f, 0.5f);
    patches_->workingNames_[0] = "Origin";
    // Made after both stores, because storeSlot would overwrite it on the panel.
    panel_->glide.setTimbreValue(0, 0.9f);  // an edit the copy replaces
    press(ui_->requests_.copyPressed_);
    ASSERT_EQ(ui_->currentScreen(), 66);
    EXPECT_EQ(ui_->currentMode(), 11);
    EXPECT_EQ(panel_->copyButton.ledLevel_.load(), 127);
    progStep(0);  // source patch 1 of bank 1
    EXPECT_EQ(copy().currentIndex(), S::SelectPatchOrTimbre);
    softButton(0);
    EXPECT_EQ(stepLedMode(0), 1) << "the source itself is dark while the banks agree";
    // Patch 1 of bank 1 onto itself is refused, and the screen keeps waiting for a destination.
    progStep(0);
    EXPECT_EQ(copy().currentIndex(), S::SelectDestinationPatchForPatch) << "refused";
    // Section 0 makes the step buttons choose the bank and section 1 makes them choose the patch
    // again, so steps 1 and 7 give slot 1 * 16 + 7 = 23.
    section(0);
    EXPECT_EQ(stepLedMode(0), 1) << "the source bank is dark while the patches agree";
    progStep(1);  // bank 2
    section(1);
    progStep(7);
    EXPECT_EQ(copy().currentIndex(), S::ReadyToConfirmPatchCopy);
    EXPECT_STREQ(copy().toText(), ":B02:P08 initial patch");
    softButton(0);
    EXPECT_EQ(ui_->currentScreen(), 26);
    EXPECT_EQ(litSection(), 1);
    EXPECT_EQ(panel_->copyButton.ledLevel_.load(), 0);
    EXPECT_EQ(patches_->currentBank_, 1);
    EXPECT_EQ(patches_->currentPatch_, 7);
    // The name travels with the copy as a working name only; the stored name changes no more than
    // the stored values do.
    EXPECT_EQ(shownName(16 + 7), "Origin");
    EXPECT_EQ(patches_->patchNames_[16 + 7], "initial patch") << "stored names stay";
    expectSound(0.1f, 0.2f, 0.3f);
    EXPECT_NEAR(panel_->delayMix.slotValues_[16 + 7], 0.5f, 1e-6f) << "nothing stored";
    EXPECT_EQ(ui_->bankPage_->selectedBank_, 1);
}

TEST_F(UiCopyArrangeTest, ATimbreCopiedWithinOnePatchOffersOnlyTheOtherTimbre) {
    storeSlot(2, 0.4f, 0.25f, 0.75f);
    patches_->currentPatch_ = 2;
    press(ui_->requests_.copyPressed_);
    progStep(2);
    softButton(1);  // timbre A
    // Choosing the source patch again is allowed here, unlike in a whole-patch copy, because its
    // other timbre is still a different destination.
    progStep(2);    // the same patch
    ASSERT_EQ(copy().currentIndex(), S::SelectDestinationTimbre);
    EXPECT_TRUE(lv_obj_has_flag(copy().softButton(1), LV_OBJ_FLAG_HIDDEN));
    EXPECT_FALSE(lv_obj_has_flag(copy().softButton(2), LV_OBJ_FLAG_HIDDEN));
    EXPECT_STREQ(copy().timbreText(), "A>?");
    // The button for A is hidden, but its press is raised all the same, so the state itself has to
    // refuse it.
    softButton(1);
    EXPECT_EQ(copy().currentIndex(), S::SelectDestinationTimbre) << "A onto A is refused";
    softButton(2);
    EXPECT_STREQ(copy().timbreText(), "A>B");
    progStep(2);
    EXPECT_EQ(copy().currentIndex(), S::ReadyToConfirmTimbreCopy) << "A into B is accepted";
    // Spoils the global before confirming: finding 0.4 afterwards shows that the whole destination
    // patch was loaded and not just timbre B. B then holds A's 0.25 in place of its own 0.75.
    panel_->delayMix.setValue(0.0f);
    softButton(0);
    EXPECT_EQ(ui_->currentScreen(), 26);
    expectSound(0.4f, 0.25f, 0.25f);
}

TEST_F(UiCopyArrangeTest, BackWalksTheStatesAndCancelRestoresTheLights) {
    // Gives all sixteen lights a known mode before the screen takes them over, so the restored
    // value can be told from the screen's own.
    for (int i = 0; i < 16; ++i) panel_->stepButton[i].ledMode_ = 2;
    press(ui_->requests_.copyPressed_);
    progStep(3);
    softButton(2);
    EXPECT_EQ(copy().sourceTimbre_, 1);
    back();
    EXPECT_EQ(copy().currentIndex(), S::SelectPatchOrTimbre);
    // The first of these two returns to choosing the source patch, the second leaves the screen.
    back();
    back();
    EXPECT_EQ(ui_->currentScreen(), 26) << "back from the first state leaves";
    for (int i = 0; i < 16; ++i) EXPECT_EQ(stepLedMode(i), 2) << i;
    press(ui_->requests_.copyPressed_);
    EXPECT_EQ(copy().currentIndex(), S::SelectSourcePatch);
    EXPECT_EQ(copy().sourceTimbre_, 1) << "the timbres chosen last are kept";
    softButton(3);
    EXPECT_EQ(ui_->currentScreen(), 26);
    EXPECT_EQ(panel_->copyButton.ledLevel_.load(), 0);
}

// With no choice made, each timbre defaults to the current patch's own, so confirming drops the
// 0.9 edit and brings back the stored 0.1.
TEST_F(UiCopyArrangeTest, ConfirmingTheArrangementAtOnceReloadsTheCurrentPatch) {
    storeSlot(5, 0.3f, 0.1f, 0.2f);
    patches_->currentPatch_ = 5;
    panel_->glide.setTimbreValue(0, 0.9f);
    softButton(2);
    ASSERT_EQ(ui_->currentScreen(), 67);
    EXPECT_EQ(ui_->currentMode(), 1);
    softButton(0);
    EXPECT_EQ(ui_->currentScreen(), 26);
    expectSound(0.3f, 0.1f, 0.2f);
    EXPECT_EQ(patches_->selectedSlot(), 5) << "still an edit of the current patch";
}

TEST_F(UiCopyArrangeTest, TimbresOfTwoPatchesMakeOneSoundWithTheCurrentGlobals) {
    storeSlot(0, 0.3f, 0.0f, 0.0f);
    storeSlot(1, 0.6f, 0.11f, 0.22f);   // 01:02
    storeSlot(79, 0.7f, 0.33f, 0.44f);  // 05:16
    softButton(2);
    // Timbre A from timbre B of 01:02.
    enter();
    ASSERT_EQ(arrange().currentIndex(), ui::ArrangementState::SelectSourceTimbre);
    EXPECT_EQ(arrange().destTimbre_, 0);
    // Rows are numbered like slots: row 1 is 01:02, and row 79 = 4 * 16 + 15 is 05:16.
    lv_group_focus_obj(arrange().list(0).rowObject(1));
    softButton(1);  // A/B: this patch's timbre B
    EXPECT_EQ(panel_->arrangeA[1].state_, 1);
    // Enter takes the focused row as timbre A's source and goes back to choosing which timbre to
    // change.
    enter();
    EXPECT_EQ(arrange().currentIndex(), ui::ArrangementState::SelectDestTimbreToChange);
    // Timbre B from timbre A of 05:16.
    arrange().focusHeader(1);
    enter();
    EXPECT_EQ(arrange().destTimbre_, 1);
    lv_group_focus_obj(arrange().list(1).rowObject(79));
    // Timbre B starts from its own letter, so one press of A/B turns its source to timbre A.
    softButton(1);
    enter();
    softButton(0);
    EXPECT_EQ(ui_->currentScreen(), 26);
    // The panel held slot 79's 0.7 after the last store, so 0.3 must come from slot 0. Timbre A is
    // 0.22 from B of 01:02, and timbre B is 0.33 from A of 05:16.
    expectSound(0.3f, 0.22f, 0.33f);
    EXPECT_TRUE(ui::patchEdited(*panel_));
}

TEST_F(UiCopyArrangeTest, CancelAndBackLoadNothingAndChoicesAreForgotten) {
    storeSlot(0, 0.3f, 0.1f, 0.2f);
    panel_->glide.setTimbreValue(0, 0.9f);
    softButton(2);
    enter();
    lv_group_focus_obj(arrange().list(0).rowObject(4));
    enter();
    EXPECT_EQ(arrange().choicePatch_[0], 4);
    // Opens the list again with a choice already made, so that back has to leave browsing without
    // undoing patch 4.
    enter();
    back();  // browsing: back only returns to the first state
    EXPECT_EQ(arrange().currentIndex(), ui::ArrangementState::SelectDestTimbreToChange);
    EXPECT_EQ(arrange().choicePatch_[0], 4);
    back();
    EXPECT_EQ(ui_->currentScreen(), 26);
    EXPECT_NEAR(panel_->glide.valueA_, 0.9f, 1e-6f) << "nothing loaded";
    softButton(2);
    EXPECT_EQ(arrange().choicePatch_[0], 0) << "a new showing starts afresh";
    softButton(3);
    EXPECT_EQ(ui_->currentScreen(), 26);
}

TEST_F(UiCopyArrangeTest, CopyAndArrangementScreensPixelForPixel) {
    patches_->workingNames_[0] = "Origin";
    press(ui_->requests_.copyPressed_);
    progStep(0);
    draw();
    EXPECT_TRUE(testsupport::matchesReference(platform::framebuffer(), "ui/copy_patch_choose"));
    softButton(0);
    progStep(3);
    draw();
    EXPECT_TRUE(testsupport::matchesReference(platform::framebuffer(), "ui/copy_patch_confirm"));
    // Cancelling returns to the patch page, whose soft button 2 opens the arrangement.
    softButton(3);
    softButton(2);
    for (int i = 0; i < 3; ++i) pump();
    draw();
    EXPECT_TRUE(testsupport::matchesReference(platform::framebuffer(), "ui/arrangement"));
}

}  // namespace
