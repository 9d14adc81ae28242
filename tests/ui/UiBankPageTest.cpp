// The bank page and the init-bank confirmation over a real patch store and library folders:
// bank choice and its lights, loading, renaming, copying (also onto itself and with a failing
// card) and initialising.
#include <gtest/gtest.h>

#include "tests/support/ReferenceImage.h"
#include "tests/ui/ProgramScreensFixture.h"
#include "ui/UiScreenConfirmInitBank.h"
#include "ui/UiScreenEditName.h"
#include "ui/UiScreenProgPages.h"

namespace {

// Works the bank page and its init confirmation through the fixture's presses, then checks the
// patch store, the library files and the step lights. A patch sits at slot bank * 16 + patch, so
// bank 3, patch 5 is slot 53, and stored values and names share that index. INITIAL_SLOT lies past
// slot 255, the last of bank 15, and supplies the values and names an initialised bank receives.
// Tests that copy or initialise plant distinct names or values first, and the result is told by
// which of them is found afterwards.
constexpr int INITIAL_SLOT = 258;

class UiBankPageTest : public uitest::ProgramScreensTest {
  protected:
    void SetUp() override {
        ProgramScreensTest::SetUp();
        section(0);
        // A fatal failure in SetUp keeps GoogleTest from running the test body, so no test goes on
        // with another page in front.
        ASSERT_EQ(ui_->currentScreen(), 25);
    }
    ui::UiScreenProgBank& page() { return *ui_->bankPage_; }
    // delayMix serves as the marker for a whole patch. Setting it also changes the live value, so
    // after two calls the second value is the live one.
    void storeSlot(int slot, float v) {
        panel_->delayMix.setValue(v);
        patches_->storeCurrentToSlot(slot);
    }
    void focusRow(int row) { lv_group_focus_obj(page().rowObject(row)); }
    // Saves the slot's stored values as its file.
    void writeFile(int bank, int patch, const char* name) {
        // The name is kept in three places: the disk's list, indexed by bank and patch, and the
        // stored and working names, indexed by slot. All are set so that the file and the page's
        // list agree.
        patches_->disk_.itemNames_[bank][patch] = name;
        patches_->patchNames_[bank * 16 + patch] = name;
        patches_->workingNames_[bank * 16 + patch] = name;
        ASSERT_EQ(patches_->savePatch(bank * 16 + patch, bank, patch, true), 0);
    }
};

// The cursor's bank and the current bank are separate until enter. progStep(3) moves selectedBank_
// alone; enter then loads slot 3 * 16 + 5 = 53, and the light of bank 3 goes from mode 4 to mode 2
// at level 127.
TEST_F(UiBankPageTest, AProgramButtonMovesTheCursorAndEnterLoads) {
    EXPECT_EQ(litSection(), 0);
    storeSlot(3 * 16 + 5, 0.45f);
    progStep(3);
    EXPECT_EQ(page().selectedBank_, 3);
    EXPECT_EQ(patches_->currentBank_, 0) << "only the cursor moves";
    EXPECT_EQ(stepLedMode(3), 4) << "a bank other than the current one blinks";
    EXPECT_EQ(stepLedLevel(0), 0);
    focusRow(5);
    enter();
    EXPECT_EQ(patches_->selectedSlot(), 3 * 16 + 5);
    EXPECT_FLOAT_EQ(panel_->delayMix.value_, 0.45f);
    EXPECT_EQ(stepLedMode(3), 2);
    EXPECT_EQ(stepLedLevel(3), 127);
    progStep(9);
    EXPECT_EQ(page().focusedPatch(), 5) << "the focused row stays with another bank";
}

TEST_F(UiBankPageTest, TheScrollThumbFollowsTheFocusedRow) {
    focusRow(15);
    pump();
    EXPECT_EQ(page().scrollThumbY(), 38);
    focusRow(0);
    pump();
    EXPECT_EQ(page().scrollThumbY(), 0);
}

// While a destination is being chosen, each press replaces the one before. After 5, 6 and 7 the
// destination is 7, the source 2 and the destination 7 both blink, and 6 is back in mode 2. No
// file may appear in bank 7 until enter.
TEST_F(UiBankPageTest, CopyTakesTheLastDestinationAndBackCancels) {
    writeFile(2, 0, "Source One");
    progStep(2);
    press(ui_->requests_.copyPressed_);
    EXPECT_EQ(page().currentIndex(), ui::ProgBankMode::CopySelectingDest);
    EXPECT_EQ(panel_->copyButton.ledLevel_.load(), 127);
    progStep(5);
    progStep(6);
    progStep(7);
    EXPECT_EQ(page().copyDestBank_, 7);
    EXPECT_EQ(stepLedMode(2), 4);
    EXPECT_EQ(stepLedMode(7), 4);
    EXPECT_EQ(stepLedMode(6), 2);
    back();
    EXPECT_EQ(page().currentIndex(), ui::ProgBankMode::Normal);
    EXPECT_EQ(panel_->copyButton.ledLevel_.load(), 0);
    EXPECT_FALSE(fileExists(7, 0));

    press(ui_->requests_.copyPressed_);
    progStep(7);
    enter();
    EXPECT_TRUE(fileExists(7, 0));
    EXPECT_EQ(shownName(7 * 16), "Source One");
    EXPECT_TRUE(fileExists(2, 0)) << "the source stays";
}

// Slot 20 (bank 1, patch 4) holds 0.66 and the current patch is patch 4 of bank 0. Copying bank 1
// over bank 0 changes the patch being played, so it has to be loaded again.
TEST_F(UiBankPageTest, CopyingOntoTheCurrentBankReloadsTheCurrentPatch) {
    storeSlot(1 * 16 + 4, 0.66f);
    patches_->currentBank_ = 0;
    patches_->currentPatch_ = 4;
    progStep(1);
    press(ui_->requests_.copyPressed_);
    progStep(0);
    enter();
    EXPECT_FLOAT_EQ(panel_->delayMix.value_, 0.66f);
}

// Copying a bank onto itself used to delete it.
TEST_F(UiBankPageTest, ABankCopiedOntoItselfStaysWhole) {
    writeFile(4, 3, "Keep Me");
    progStep(4);
    press(ui_->requests_.copyPressed_);
    // Picks the source as its own destination. A copy that cleared the destination first would
    // remove the very files it was about to read.
    progStep(4);
    enter();
    EXPECT_TRUE(fileExists(4, 3));
    EXPECT_EQ(shownName(4 * 16 + 3), "Keep Me");
    EXPECT_EQ(page().currentIndex(), ui::ProgBankMode::Normal);
}

TEST_F(UiBankPageTest, AFailedCopyLeavesBothBanksAndIsShown) {
    writeFile(1, 0, "From");
    writeFile(2, 0, "Onto");
    storeSlot(2 * 16, 0.3f);
    progStep(1);
    press(ui_->requests_.copyPressed_);
    progStep(2);
    // Makes the recursive copy report status 1. Bank 2 must then keep its file, its names and the
    // 0.3 in slot 32, so neither disk nor memory may be replaced ahead of a successful copy.
    platform::commands().scriptStatus(platform::CommandKind::CopyRecursive, 1);
    enter();
    EXPECT_TRUE(fileExists(2, 0));
    EXPECT_EQ(patches_->disk_.itemNames_[2][0], "Onto");
    EXPECT_EQ(shownName(2 * 16), "Onto");
    EXPECT_FLOAT_EQ(panel_->delayMix.slotValues_[2 * 16], 0.3f) << "the slots stay as well";
    EXPECT_FALSE(lv_obj_has_flag(page().popup(), LV_OBJ_FLAG_HIDDEN));
    EXPECT_EQ(page().currentIndex(), ui::ProgBankMode::Normal);
    progStep(5);
    EXPECT_EQ(page().selectedBank_, 5) << "the page stays usable";
}

TEST_F(UiBankPageTest, RenamingTheBankOnTheNameEditor) {
    progStep(6);
    softButton(0);
    ASSERT_EQ(ui_->currentScreen(), 62);
    EXPECT_EQ(ui_->editNameScreen_->maxLength_, 9);
    // The limit of 9 cuts the text after "Strings a", the space included, and the saved name is in
    // lower case.
    ui_->editNameScreen_->loadName("Strings and pads", 9, 0);
    pump();
    softButton(2);
    EXPECT_EQ(ui_->currentScreen(), 25);
    EXPECT_EQ(patches_->disk_.bankNames_[6], "strings a");
}

TEST_F(UiBankPageTest, InitialisingABankTakesTwoConfirms) {
    storeSlot(INITIAL_SLOT, 0.9f);
    patches_->patchNames_[INITIAL_SLOT] = "INITIAL PATCH";
    writeFile(2, 1, "Doomed");
    ASSERT_EQ(patches_->renameBank(2, "Mine"), 0);
    progStep(2);
    init();
    ASSERT_EQ(ui_->currentScreen(), 41);
    auto* confirm = static_cast<ui::UiScreenConfirmInitBank*>(ui_->screen(41));
    EXPECT_STREQ(confirm->messageText(), "WARNING! THIS WILL OVERWRITE\nBANK 03 (Mine)");
    EXPECT_EQ(panel_->panelInitButton.ledLevel_.load(), 127);
    // The first confirm only changes the question. Bank index 2 is shown as 03, counted from one.
    softButton(0);
    EXPECT_STREQ(confirm->messageText(), "ARE YOU SURE?\nBANK 03 (Mine)");
    EXPECT_TRUE(fileExists(2, 1)) << "one confirm never initialises";
    back();
    EXPECT_EQ(ui_->currentScreen(), 25);
    // Back has dropped the first confirm, so two are needed again. Soft button 0 gives the first
    // and enter the second.
    init();
    softButton(0);
    enter();
    EXPECT_EQ(ui_->currentScreen(), 25);
    EXPECT_FALSE(fileExists(2, 1));
    EXPECT_EQ(patches_->disk_.bankNames_[2], storage::DiskManager::defaultBankName(2));
    EXPECT_EQ(shownName(2 * 16 + 1), "INITIAL PATCH");
    EXPECT_FLOAT_EQ(panel_->delayMix.slotValues_[2 * 16 + 1], 0.9f);
    EXPECT_EQ(panel_->panelInitButton.ledLevel_.load(), 0);
}

TEST_F(UiBankPageTest, InitialisingTheCurrentBankReloadsTheCurrentPatch) {
    storeSlot(INITIAL_SLOT, 0.9f);
    storeSlot(3, 0.2f);
    patches_->currentPatch_ = 3;
    // The live value is 0.2 here, left by the second storeSlot call. It can become 0.9 only if
    // slot 3 is overwritten from INITIAL_SLOT and then loaded again.
    init();
    softButton(0);
    softButton(0);
    EXPECT_FLOAT_EQ(panel_->delayMix.value_, 0.9f);
}

TEST_F(UiBankPageTest, BankPageAndInitConfirmationPixelForPixel) {
    patches_->disk_.bankNames_[0] = "Factory";
    patches_->workingNames_[1] = "Second";
    focusRow(1);
    // The names were written straight into the store, so the page is told to redraw before the
    // picture is taken.
    page().redraw();
    pump();
    draw();
    EXPECT_TRUE(testsupport::matchesReference(platform::framebuffer(), "ui/bank_page"));
    init();
    draw();
    EXPECT_TRUE(testsupport::matchesReference(platform::framebuffer(), "ui/confirm_init_bank"));
}

}  // namespace
