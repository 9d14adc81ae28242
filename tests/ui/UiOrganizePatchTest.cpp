// The patch and bank organisers over the patch store on a fresh card: the way through picking
// with the texts and lights, the exchange in memory and on the card, the return to the page
// they were opened from, and an exchange the card refuses, which leaves memory as it was.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "platform/DataRoot.h"
#include "storage/PatchManager.h"
#include "tests/ui/UiMainFixture.h"
#include "ui/UiScreenProgModMap.h"
#include "ui/UiScreenProgOrganizeBank.h"
#include "ui/UiScreenProgOrganizePatch.h"
#include "ui/UiScreenProgPages.h"

namespace {

using ui::OrganizeState;

class UiOrganizePatchTest : public uitest::UiMainTest {
  protected:
    void SetUp() override {
        UiMainTest::SetUp();
        patches_->disk_.loadLibrary("/media/usb0/none");  // an empty library on the card
        ui_->init();
    }
    // The page is opened as its page's ORGANIZE button does it.
    template <class Page>
    Page& open(int id, int mode) {
        auto& page = *static_cast<Page*>(ui_->screen(id));
        page.enterMode(id, 1, mode);
        return page;
    }
    void progStep(ui::UiScreenProgOrganizeBase& page, int index) {
        ui_->requests_.progStepPressIndex_.set(index);
        page.onProgStepPress();
    }
    // A stored patch: a name in memory and a file on the card.
    void store(int bank, int patch, const std::string& name) {
        patches_->workingNames_[static_cast<std::size_t>(bank * 16 + patch)] = name;
        patches_->patchNames_[static_cast<std::size_t>(bank * 16 + patch)] = name;
        patches_->disk_.itemNames_[bank][patch] = name;
        ASSERT_EQ(patches_->savePatch(bank * 16 + patch, bank, patch, true), 0);
    }
    bool onCard(int bank, int patch) {
        return std::filesystem::exists(platform::hostPath(patches_->disk_.itemFile(bank, patch)));
    }
};

TEST_F(UiOrganizePatchTest, TwoPatchesChangePlacesAndThePatchPageComesBack) {
    store(0, 2, "brass");
    store(3, 9, "strings");
    patches_->currentBank_ = 0;
    ui_->modMapPage_->selectSlot(5);
    auto& page = open<ui::UiScreenProgOrganizePatch>(63, 8);
    EXPECT_STREQ(page.sourceText(), ":B01:SELECT A PATCH");
    EXPECT_FALSE(page.destRowShown());
    EXPECT_EQ(panel_->progPatchButton.ledLevel_.load(), 127);
    progStep(page, 2);
    EXPECT_STREQ(page.sourceText(), ":B01:P03 brass");
    EXPECT_EQ(page.softButtonText(0), 71);  // "NEXT"
    page.onSoftButton0Press();
    // The bank button picks the destination's bank (its light on), the patch button returns.
    page.showBankPage();
    EXPECT_EQ(page.currentIndex(), OrganizeState::SelectDestinationBank);
    EXPECT_EQ(panel_->progBankButton.ledLevel_.load(), 127);
    progStep(page, 3);
    EXPECT_STREQ(page.destText(), ":B04:SELECT A NEW BANK");
    page.showPatchPage();
    EXPECT_EQ(page.currentIndex(), OrganizeState::SelectDestination);
    progStep(page, 9);
    EXPECT_STREQ(page.destText(), ":B04:P10 strings");
    page.onSoftButton0Press();

    EXPECT_EQ(ui_->currentScreen(), 26);
    EXPECT_EQ(ui_->currentMode(), 1);
    EXPECT_EQ(ui_->modMapPage_->currentSlot_.load(), 0);
    EXPECT_EQ(patches_->workingNames_[2], "strings");
    EXPECT_EQ(patches_->workingNames_[3 * 16 + 9], "brass");
    EXPECT_EQ(patches_->disk_.itemNames_[0][2], "strings");
    EXPECT_TRUE(onCard(0, 2));
    EXPECT_TRUE(onCard(3, 9));
}

TEST_F(UiOrganizePatchTest, TwoBanksChangePlacesOrNeitherWhenTheCardRefuses) {
    store(1, 0, "pad");
    store(6, 4, "bell");
    auto& page = open<ui::UiScreenProgOrganizeBank>(64, 9);
    EXPECT_STREQ(page.sourceText(), ":SELECT A BANK");
    // No bank level here: the bank button opens the bank page instead.
    progStep(page, 1);
    page.onSoftButton0Press();
    EXPECT_STREQ(page.destText(), ":SELECT A NEW POSITION");
    progStep(page, 6);
    page.onSoftButton0Press();
    EXPECT_EQ(ui_->currentScreen(), 25);
    EXPECT_EQ(ui_->currentMode(), 0);
    EXPECT_EQ(patches_->workingNames_[6 * 16], "pad");
    EXPECT_EQ(patches_->workingNames_[1 * 16 + 4], "bell");
    EXPECT_TRUE(onCard(6, 0));
    EXPECT_TRUE(onCard(1, 4));
    EXPECT_FALSE(onCard(1, 0));

    // A scratch folder left on the card: the library refuses, and the slots stay put.
    const std::string bankZero = platform::hostPath(patches_->disk_.bankPath(-1));
    std::filesystem::create_directories(bankZero);
    auto& again = open<ui::UiScreenProgOrganizeBank>(64, 9);
    progStep(again, 6);
    again.onSoftButton0Press();
    progStep(again, 1);
    again.onSoftButton0Press();
    EXPECT_EQ(patches_->workingNames_[6 * 16], "pad");
    EXPECT_EQ(patches_->workingNames_[1 * 16 + 4], "bell");
    EXPECT_TRUE(onCard(6, 0));
}

}  // namespace
