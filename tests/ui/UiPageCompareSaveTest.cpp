// Compare and SAVE on the modulation-map and arpeggiator pages, and the step page ending a
// compare left running, over a real patch store whose recalls act at once.
#include <gtest/gtest.h>

#include <string>

#include "midi/MidiScheduler.h"
#include "sequencer/Sequencer.h"
#include "tests/ui/ProgramScreensFixture.h"
#include "ui/UiScreenEditName.h"
#include "ui/UiScreenProgPages.h"

namespace {

// Checks compare and SAVE as started from pages other than the patch page. The delay mix stands
// for the whole sound: one value is stored in slot 0, another is set live as the unsaved edit, and
// the value then heard tells which of the two is playing. The save test goes from the page to the
// save screen, on to the name editor and back, first by cancelling and then by confirming.
constexpr int MOD_MAP_SECTION = 2;
constexpr int ARP_SECTION = 3;
constexpr int STEP_SECTION = 5;

class UiPageCompareSaveTest : public uitest::ProgramScreensTest {
  protected:
    void SetUp() override {
        ProgramScreensTest::SetUp();
        ui_->sequencer_ = &sequencer_;
    }
    ui::UiScreenProgSavePatch& saveScreen() {
        return *static_cast<ui::UiScreenProgSavePatch*>(ui_->screen(65));
    }
    ui::UiScreenEditName& editor() { return *ui_->editNameScreen_; }
    void setSound(float v) { panel_->delayMix.setValue(v); }
    float sound() const { return panel_->delayMix.value_; }

    // Declared before sequencer_, which is constructed from it and must be destroyed first.
    MidiScheduler scheduler_;
    Sequencer sequencer_{scheduler_};
};

TEST_F(UiPageCompareSaveTest, CompareOnTheModMapAndArpPagesPlaysTheStoredPatchWhileHeld) {
    for (int section : {MOD_MAP_SECTION, ARP_SECTION}) {
        SCOPED_TRACE(section);
        setSound(0.2f);
        patches_->storeCurrentToSlot(0);
        // The loop variable hides the fixture's method of the same name, hence this->.
        this->section(section);
        setSound(0.6f);
        compare(true);
        EXPECT_FLOAT_EQ(sound(), 0.2f);
        // Parking again here would replace the 0.6 with the 0.2 now sounding, and the release
        // would bring back the wrong one.
        compare(true);  // a second press parks nothing
        compare(false);
        EXPECT_FLOAT_EQ(sound(), 0.6f) << "the edit is back";
        EXPECT_FALSE(ui_->comparePending_.load());
    }
}

TEST_F(UiPageCompareSaveTest, SaveOnTheModMapAndArpPagesOpensTheSaveScreenOnTheCurrentPatch) {
    // Bank and patch count from 0, so this is slot 2 * 16 + 5 = 37, while the screen counts from 1
    // and shows B03:P06.
    ui_->patchPage_->selectPatch(2, 5);
    patches_->workingNames_[2 * 16 + 5] = "warm pad";
    for (int section : {MOD_MAP_SECTION, ARP_SECTION}) {
        SCOPED_TRACE(section);
        this->section(section);
        // Stale text in the editor, so that "warm pad" further down can only have been loaded by
        // the save screen.
        editor().loadName("left over", 16, 0);
        press(ui_->requests_.savePressed_);
        ASSERT_EQ(ui_->currentScreen(), 65);
        EXPECT_EQ(ui_->currentMode(), 10);
        EXPECT_EQ(litSection(), 1);
        EXPECT_STREQ(saveScreen().toSlotText(), ":B03:P06 ");
        EXPECT_STREQ(saveScreen().fromSlotText(), ":B03:P06 ");
        softButton(0);
        ASSERT_EQ(ui_->currentScreen(), 62);
        EXPECT_EQ(editor().currentName(), "warm pad");
        softButton(3);  // the editor's cancel, then the save screen's
        softButton(3);
        EXPECT_EQ(ui_->currentMode(), 1);
    }
    // Confirmed from the arpeggiator page: stored in the chosen slot under the edited name.
    section(ARP_SECTION);
    press(ui_->requests_.savePressed_);
    // Only the patch changes; the bank stays 2 from the selection at the top, which is why the
    // file is expected at 2, 9.
    progStep(9);
    softButton(0);
    editor().loadName("warm pad two", 16, 0);
    pump();
    softButton(2);
    EXPECT_EQ(ui_->currentScreen(), 26);
    EXPECT_TRUE(fileExists(2, 9));
    EXPECT_EQ(patches_->disk_.itemNames_[2][9], "warm pad two");
}

TEST_F(UiPageCompareSaveTest, TheStepPageEndsARunningCompareWithTheEditBack) {
    setSound(0.2f);
    patches_->storeCurrentToSlot(0);
    setSound(0.7f);
    compare(true);
    // Lit by hand, so that the 0 expected below shows the step page putting the button out.
    panel_->panelCompareButton.setState(1);
    ASSERT_FLOAT_EQ(sound(), 0.2f);
    section(STEP_SECTION);
    ASSERT_EQ(ui_->currentScreen(), 30);
    EXPECT_FALSE(ui_->comparePending_.load());
    EXPECT_FLOAT_EQ(sound(), 0.7f) << "the parked edit is back";
    EXPECT_EQ(panel_->panelCompareButton.state_, 0);
    compare(false);  // the release that follows changes nothing
    EXPECT_FLOAT_EQ(sound(), 0.7f);
}

}  // namespace
