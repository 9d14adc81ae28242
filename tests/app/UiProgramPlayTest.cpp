// The program screens played as a player would on the running instrument (stepped board, every
// thread running; buttons through the panel scan): modes and section lights, choosing and
// comparing patches, saving under a new name, the name editor, copies, the arrangement, the
// init confirmations, and a card that refuses a bank copy.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "elements/PanelState.h"
#include "platform/Commands.h"
#include "platform/DataRoot.h"
#include "storage/PatchManager.h"
#include "tests/app/UiPlayerFixture.h"
#include "tests/support/FullLibrary.h"
#include "ui/PylonUiMain.h"
#include "ui/UiScreenArrangement.h"
#include "ui/UiScreenEditName.h"
#include "ui/UiScreenProgPages.h"

namespace {

constexpr int ENCODER_PUSH_SWITCH = 77;
constexpr int SHIFT_SWITCH = 100;
constexpr float STORED_MIX = 0.8f;  // bank 4 patch 6 of the prepared card
constexpr float STORED_GLIDE_A = 0.25f;
constexpr float STORED_GLIDE_B = 0.75f;
constexpr float SECOND_MIX = 0.6f;  // bank 1 patch 2
constexpr float SECOND_GLIDE_B = 0.4f;

// Every patch folder, the initial patch and two distinctive patches: bank 4 patch 6 and
// bank 1 patch 2.
void prepareCard() {
    using testsupport::fulllibrary::put;
    using testsupport::fulllibrary::twoDigits;
    testsupport::writeInitialPatch();
    for (int b = 0; b < 16; ++b) {
        for (int i = 0; i < 16; ++i) {
            std::filesystem::create_directories(platform::hostPath(
                "/mnt/sd/library/bank" + twoDigits(b) + "/patch" + twoDigits(i)));
        }
    }
    libconfig::Config doc;
    testsupport::freshPatchDocument(doc, [](PanelState& p) {
        p.delayMix.setValue(STORED_MIX);
        p.glide.setTimbreValue(0, STORED_GLIDE_A);
        p.glide.setTimbreValue(1, STORED_GLIDE_B);
    });
    put("/mnt/sd/library/bank04/patch06/Bright Keys.jvp", doc);
    libconfig::Config second;
    testsupport::freshPatchDocument(second, [](PanelState& p) {
        p.delayMix.setValue(SECOND_MIX);
        p.glide.setTimbreValue(1, SECOND_GLIDE_B);
    });
    put("/mnt/sd/library/bank01/patch02/Soft Pad.jvp", second);
}

class UiProgramPlayTest : public testsupport::UiPlayerTest {
  protected:
    UiProgramPlayTest() : UiPlayerTest({platform::Pacing::Stepped, prepareCard}) {}
    void SetUp() override {
        platform::commands().reset();
        UiPlayerTest::SetUp();
    }
    void TearDown() override { platform::commands().reset(); }

    storage::PatchManager& patches() { return instrument_.system().patches; }
    bool until(const std::function<bool()>& done) { return instrument_.runUntil(done, 5000); }
    // Whether the pump has taken every button the scan reported.
    bool pumpIdle() {
        ui::UiRequests& r = ui().requests_;
        const ui::UiRequest* flags[] = {
            &r.progStateRequest_, &r.progStepPressed_, &r.progStepReleased_, &r.initPressed_,
            &r.initReleased_,     &r.enterPressed_,    &r.enterReleased_,    &r.encoderPressed_,
            &r.encoderReleased_,  &r.copyPressed_,     &r.copyReleased_,     &r.savePressed_,
            &r.saveReleased_,     &r.comparePressed_,  &r.compareReleased_,  &r.backPressed_};
        for (const ui::UiRequest* flag : flags) {
            if (flag->pending()) return false;
        }
        for (int i = 0; i < 4; ++i) {
            if (r.softButtonPressed_[i].pending() || r.softButtonReleased_[i].pending()) {
                return false;
            }
        }
        return true;
    }
    // The pump runs on wall time: the board is stepped until it has served the last input and
    // finished that loop (it lowers a flag before it runs the handler).
    void settle() {
        ASSERT_TRUE(instrument_.runUntil([&] { return pumpIdle(); }, 100000));
        waitForPumpLoop();
    }
    void hold(int sw, bool down) {
        instrument_.board().setSwitch(sw, down);
        instrument_.step(5);
    }
    void click(int sw) {
        hold(sw, true);
        hold(sw, false);
        settle();
    }
    void click(const GlobalPanelToggle& button) { click(switchOf(button)); }
    void softButton(int i) {
        const GlobalPanelToggle* soft[] = {&panel().soft0Button, &panel().soft1Button,
                                           &panel().soft2Button, &panel().soft3Button};
        click(*soft[i]);
    }
    void progStep(int i) { click(panel().stepButton[i]); }
    // Moves the encoder one step at a time until `position` reads `target`. Two counts in one
    // move make one step however late the pump reads them (counts fed one by one can be read
    // as two steps); a step the reader did not take is tried again.
    template <class Position>
    bool turnTo(Position position, int target) {
        for (int tries = 0; tries < 8; ++tries) {
            const int now = onPump(position);
            if (now == target) return true;
            const auto at = panel().encoderPosition_.load();
            instrument_.board().setEncoder(
                static_cast<std::uint16_t>(at + (now < target ? 2 : -2)));
            untilOnPump([&] { return position() != now; }, 1000);
        }
        return onPump(position) == target;
    }
    // The lit section button, -1 when none or several.
    int litSection() {
        const GlobalPanelToggle* s[] = {&panel().progBankButton,   &panel().progPatchButton,
                                        &panel().progModMapButton, &panel().progArpButton,
                                        &panel().progSeqButton,    &panel().progStepButton};
        int lit = -1;
        for (int i = 0; i < 6; ++i) {
            if (s[i]->ledLevel_ == 0) continue;
            if (lit != -1) return -1;
            lit = i;
        }
        return lit;
    }
    // The name editor's cells (pump thread), and as a test reads them.
    std::string editorCellsNow() {
        std::string s;
        for (int i = 0; i < 16; ++i) s += ui().editNameScreen_->cellText(i);
        return s;
    }
    std::string editorCells() {
        return onPump([&] { return editorCellsNow(); });
    }
    bool file(int bank, int patch) {
        return std::filesystem::exists(platform::hostPath(patches().disk_.itemFile(bank, patch)));
    }
};

TEST_F(UiProgramPlayTest, SectionButtonsSwitchModesAndLightOneButton) {
    struct Case {
        const GlobalPanelToggle* button;
        int screen;
        int lit;
    };
    const Case cases[] = {{&panel().progBankButton, 25, 0}, {&panel().progModMapButton, 27, 2},
                          {&panel().progArpButton, 28, 3},  {&panel().progSeqButton, 29, 4},
                          {&panel().progStepButton, 30, 5}, {&panel().progPatchButton, 26, 1}};
    for (const Case& c : cases) {
        click(*c.button);
        EXPECT_TRUE(screenBecomes(c.screen)) << c.screen;
        EXPECT_EQ(ui().currentMode(), c.screen - 25);
        EXPECT_EQ(litSection(), c.lit);
    }
}

TEST_F(UiProgramPlayTest, APatchOfAnotherBankIsRecalledAndComparedAgainstAnEdit) {
    click(panel().progBankButton);
    ASSERT_TRUE(screenBecomes(25));
    progStep(3);
    EXPECT_TRUE(untilOnPump([&] { return ui().bankPage_->selectedBank_ == 3; }));
    EXPECT_EQ(panel().stepButton[3].ledMode_.load(), 4) << "another bank blinks";
    click(panel().progPatchButton);
    ASSERT_TRUE(screenBecomes(26));
    progStep(5);
    ASSERT_TRUE(until([&] { return patches().selectedSlot() == 3 * 16 + 5; }));
    EXPECT_TRUE(until([&] {
        return panel().delayMix.value_ == STORED_MIX && panel().glide.valueB_ == STORED_GLIDE_B;
    })) << "the engine thread recalled the stored patch";
    EXPECT_EQ(patches().workingNames_[3 * 16 + 5], "Bright Keys");
    EXPECT_EQ(panel().stepButton[5].ledLevel_.load(), 127);

    // An edit, then PANEL COMPARE pressed (it latches) and pressed again.
    panel().delayMix.setValue(0.1f);
    click(panel().panelCompareButton);
    EXPECT_TRUE(until([&] { return panel().delayMix.value_ == STORED_MIX; }));
    EXPECT_TRUE(ui().comparePending_.load());
    click(panel().panelCompareButton);
    EXPECT_TRUE(until([&] { return panel().delayMix.value_ == 0.1f; })) << "the edit is back";
    EXPECT_FALSE(ui().comparePending_.load());
}

TEST_F(UiProgramPlayTest, SavingUnderANewNameEditedOnTheNameEditor) {
    panel().delayMix.setValue(0.33f);
    click(panel().saveButton);
    ASSERT_TRUE(screenBecomes(65));
    EXPECT_EQ(panel().saveButton.ledLevel_.load(), 127);
    click(panel().progBankButton);
    progStep(2);
    click(panel().progPatchButton);
    progStep(7);
    softButton(0);
    ASSERT_TRUE(screenBecomes(62));
    softButton(1);  // RANDOM
    EXPECT_TRUE(untilOnPump([&] { return editorCellsNow() != std::string(16, ' '); }));
    // The encoder to the third cell; init deletes it, SHIFT with init puts a blank there.
    ASSERT_TRUE(turnTo([&] { return ui().editNameScreen_->cursor_; }, 2));
    const std::string random = editorCells();
    click(panel().panelInitButton);
    EXPECT_TRUE(untilOnPump(
        [&] { return editorCellsNow() == random.substr(0, 2) + random.substr(3) + " "; }));
    hold(SHIFT_SWITCH, true);
    click(panel().panelInitButton);
    hold(SHIFT_SWITCH, false);
    std::string expected = random.substr(0, 2) + " " + random.substr(3);
    EXPECT_TRUE(untilOnPump([&] { return editorCellsNow() == expected; })) << editorCells();
    expected.erase(expected.find_last_not_of(' ') + 1);
    click(ENCODER_PUSH_SWITCH);  // confirm
    ASSERT_TRUE(screenBecomes(26));
    EXPECT_TRUE(until([&] { return patches().selectedSlot() == 2 * 16 + 7; }));
    EXPECT_TRUE(file(2, 7));
    EXPECT_EQ(patches().disk_.itemNames_[2][7], expected);
    EXPECT_EQ(patches().workingNames_[2 * 16 + 7], expected);
    EXPECT_EQ(litSection(), 1);

    // Renamed again from the patch page's EDIT NAME.
    softButton(0);
    ASSERT_TRUE(screenBecomes(62));
    click(panel().enterButton);  // nothing typed: the name stays
    EXPECT_TRUE(screenBecomes(26));
    EXPECT_TRUE(file(2, 7));
}

TEST_F(UiProgramPlayTest, CopyingAPatchAndOneTimbre) {
    click(panel().progBankButton);
    progStep(3);
    click(panel().progPatchButton);
    progStep(5);  // current: Bright Keys
    ASSERT_TRUE(until([&] { return panel().delayMix.value_ == STORED_MIX; }));
    click(panel().copyButton);
    ASSERT_TRUE(screenBecomes(66));
    progStep(5);
    softButton(0);  // the whole patch
    progStep(9);
    softButton(0);  // confirm
    ASSERT_TRUE(screenBecomes(26));
    EXPECT_EQ(patches().selectedSlot(), 3 * 16 + 9);
    EXPECT_EQ(patches().workingNames_[3 * 16 + 9], "Bright Keys");
    EXPECT_FALSE(file(3, 9)) << "an unsaved edit";

    // Timbre A of Bright Keys into timbre B of the same patch.
    click(panel().copyButton);
    ASSERT_TRUE(screenBecomes(66));
    click(panel().progBankButton);
    progStep(3);
    click(panel().progPatchButton);
    progStep(5);
    softButton(1);
    progStep(5);
    softButton(2);
    softButton(0);
    ASSERT_TRUE(screenBecomes(26));
    EXPECT_TRUE(until([&] { return panel().glide.valueB_ == STORED_GLIDE_A; }));
    EXPECT_EQ(panel().glide.valueA_, STORED_GLIDE_A);
}

TEST_F(UiProgramPlayTest, ASoundAssembledFromTwoPatchesTimbres) {
    softButton(2);
    ASSERT_TRUE(screenBecomes(67));
    auto& arrangement = *static_cast<ui::UiScreenArrangement*>(ui().screen(67));
    click(ENCODER_PUSH_SWITCH);  // timbre A to change
    // Row 1 of list A (bank 1, patch 2), its timbre B.
    ASSERT_TRUE(turnTo([&] { return arrangement.list(0).focusedIndex(); }, 1));
    softButton(1);
    click(ENCODER_PUSH_SWITCH);
    softButton(0);
    ASSERT_TRUE(screenBecomes(26));
    EXPECT_TRUE(until([&] { return panel().glide.valueA_ == SECOND_GLIDE_B; }));
    EXPECT_NE(panel().glide.valueB_, SECOND_GLIDE_B) << "timbre B from the current patch";
    EXPECT_NE(panel().delayMix.value_, SECOND_MIX) << "the globals of the current patch";
}

TEST_F(UiProgramPlayTest, InitialisingAPatchAndABankAfterTheirQuestions) {
    panel().delayMix.setValue(0.05f);
    click(panel().panelInitButton);
    ASSERT_TRUE(screenBecomes(40));
    softButton(0);
    ASSERT_TRUE(screenBecomes(26));
    const float initial = panel().delayMix.slotValues_[258];
    EXPECT_TRUE(until([&] { return panel().delayMix.value_ == initial; }));

    click(panel().progBankButton);
    progStep(3);
    click(panel().panelInitButton);
    ASSERT_TRUE(screenBecomes(41));
    softButton(0);
    EXPECT_TRUE(file(3, 5)) << "one confirm is not enough";
    click(panel().enterButton);
    ASSERT_TRUE(screenBecomes(25));
    EXPECT_FALSE(file(3, 5));
    EXPECT_EQ(patches().disk_.bankNames_[3], "bank04")
        << "the library's name for a bank without one";
}

TEST_F(UiProgramPlayTest, ABankCopyTheCardRefusesLeavesTheLibraryAndThePage) {
    click(panel().progBankButton);
    progStep(3);
    const std::string shown = patches().workingNames_[5];
    click(panel().copyButton);
    progStep(0);
    platform::commands().scriptStatus(platform::CommandKind::CopyRecursive, 1);
    click(panel().enterButton);
    EXPECT_TRUE(untilOnPump([&] { return !ui().bankPage_->pendingOperation(); }));
    EXPECT_TRUE(file(3, 5));
    EXPECT_EQ(patches().workingNames_[5], shown);
    EXPECT_NE(patches().disk_.itemNames_[0][5], "Bright Keys");
    EXPECT_FALSE(
        onPump([&] { return lv_obj_has_flag(ui().bankPage_->popup(), LV_OBJ_FLAG_HIDDEN); }));
    progStep(6);
    EXPECT_TRUE(untilOnPump([&] { return ui().bankPage_->selectedBank_ == 6; })) << "still usable";
}

}  // namespace
