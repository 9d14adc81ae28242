// The sequence-bank page and the init-sequence-bank confirmation on the running instrument:
// choosing the bank the sequence page plays from, loading a sequence from the list, copying a
// bank (also onto itself), and initialising a bank after two confirmations, each checked in
// the sequencer and in the library's files on the card.
#include <gtest/gtest.h>

#include <string>

#include "tests/app/UiSeqPlayerFixture.h"
#include "ui/UiScreenConfirmInitSeqBank.h"
#include "ui/UiScreenProgSeqBank.h"

namespace {

constexpr int SEQ_BANK_PAGE = 36;
constexpr int CONFIRM_INIT = 46;
constexpr int BLINKING = 4;

class UiSeqBankPlayTest : public testsupport::UiSeqPlayerTest {
  protected:
    ui::UiScreenProgSeqBank& page() { return at<ui::UiScreenProgSeqBank>(SEQ_BANK_PAGE); }
    // The sequence page, then its SEQ BANK button.
    void openPage() {
        openSeqPage();
        soft(2);
        ASSERT_TRUE(screenBecomes(SEQ_BANK_PAGE));
        ASSERT_EQ(ui().currentMode(), 15);
    }
};

TEST_F(UiSeqBankPlayTest, ABankButtonChoosesTheBankAndEnterLoadsFromIt) {
    store(2, 0, "bassline", 7);
    openPage();
    EXPECT_EQ(onPump([&] { return page().titleText(); }), "BANK-01");
    progStep(2);
    ASSERT_TRUE(untilOnPump([&] { return std::string(page().titleText()) == "BANK-03"; }));
    EXPECT_EQ(ui().seqNextBank_, 2);
    EXPECT_EQ(onPump([&] { return page().rowText(0); }), "bassline");
    // The shown sequence is still in bank 1: bank 3's button blinks; nothing was loaded.
    EXPECT_EQ(panel().stepButton[2].ledMode_.load(), BLINKING);
    EXPECT_EQ(sequencer().currentBank(), 0);

    press(requests().enterPressed_);
    ASSERT_TRUE(instrument_.runUntil([&] { return sequencer().currentBank() == 2; }, 3000));
    EXPECT_EQ(sequencer().currentSeq(), 0);
    EXPECT_EQ(liveLoad(sequencer().currentSequence().Length), 7);

    // SEQ BANK again returns to the sequence page, mode 4.
    soft(2);
    ASSERT_TRUE(screenBecomes(SEQ_PAGE));
    EXPECT_EQ(ui().currentMode(), 4);
}

// Init edits the name editor's cells, which counts as init used elsewhere; back on the page,
// by either way out of the editor, the bank buttons and enter work again.
TEST_F(UiSeqBankPlayTest, AfterTheNameEditorUsedInitThePageTakesItsButtonsAgain) {
    store(3, 1, "arp", 4);
    openPage();
    for (const int leaveBy : {0, 2}) {  // cancel, save name
        SCOPED_TRACE(leaveBy);
        soft(0);
        ASSERT_TRUE(screenBecomes(ui::PylonUiMain::EDIT_NAME_SCREEN));
        press(requests().initPressed_);
        press(requests().initReleased_);
        ASSERT_EQ(onPump([&] { return page().currentIndex(); }),
                  ui::ProgSeqBankMode::InitingElsewhere);
        soft(leaveBy);
        ASSERT_TRUE(screenBecomes(SEQ_BANK_PAGE));
        EXPECT_EQ(onPump([&] { return page().currentIndex(); }), ui::ProgSeqBankMode::Normal);
        progStep(3);
        ASSERT_TRUE(untilOnPump([&] { return std::string(page().titleText()) == "BANK-04"; }));
        EXPECT_EQ(ui().seqNextBank_, 3);
        progStep(0);
        ASSERT_TRUE(untilOnPump([&] { return std::string(page().titleText()) == "BANK-01"; }));
    }
    // Enter loads from the list again.
    progStep(3);
    onPump([&] {
        lv_group_focus_obj(page().rowObject(1));
        return 0;
    });
    press(requests().enterPressed_);
    ASSERT_TRUE(instrument_.runUntil([&] { return sequencer().currentBank() == 3; }, 3000));
    EXPECT_EQ(sequencer().currentSeq(), 1);
}

TEST_F(UiSeqBankPlayTest, CopyReplacesTheDestinationBankAndCopyOntoItselfKeepsIt) {
    store(1, 3, "lead", 5);
    store(4, 0, "gone", 9);
    openPage();
    progStep(1);
    press(requests().copyPressed_);
    progStep(4);
    EXPECT_EQ(panel().copyButton.ledLevel_.load(), 127);
    press(requests().enterPressed_);
    EXPECT_TRUE(onCard(4, 3));
    EXPECT_FALSE(onCard(4, 0));
    EXPECT_EQ(library().itemNames_[4][3], "lead");
    ASSERT_TRUE(instrument_.runUntil(
        [&] { return liveLoad(sequencer().banks()[4].sequences[3].Length) == 5; }, 3000));
    EXPECT_EQ(panel().copyButton.ledLevel_.load(), 0);

    // Bank 2 onto itself: its files stay.
    progStep(1);
    press(requests().copyPressed_);
    progStep(1);
    press(requests().enterPressed_);
    instrument_.step(50);
    EXPECT_TRUE(onCard(1, 3));
    EXPECT_EQ(library().itemNames_[1][3], "lead");
}

TEST_F(UiSeqBankPlayTest, InitialisingABankTakesTwoConfirmations) {
    store(5, 2, "chords", 3);
    openPage();
    progStep(5);
    auto& confirm = *static_cast<ui::UiScreenConfirmInitSeqBank*>(ui().screen(CONFIRM_INIT));

    // Cancel leaves the bank untouched.
    press(requests().initPressed_);
    press(requests().initReleased_);
    ASSERT_TRUE(screenBecomes(CONFIRM_INIT));
    EXPECT_EQ(onPump([&] { return confirm.bankToInit_; }), 5);
    EXPECT_EQ(onPump([&] { return confirm.messageText(); }),
              "WARNING! THIS WILL OVERWRITE\nSEQ BANK 06 (" + library().bankNames_[5] + ")");
    EXPECT_EQ(panel().panelInitButton.ledLevel_.load(), 127);
    soft(3);
    ASSERT_TRUE(screenBecomes(SEQ_BANK_PAGE));
    EXPECT_TRUE(onCard(5, 2));
    EXPECT_EQ(panel().panelInitButton.ledLevel_.load(), 0);

    // One confirmation asks again; the second initialises.
    press(requests().initPressed_);
    press(requests().initReleased_);
    ASSERT_TRUE(screenBecomes(CONFIRM_INIT));
    soft(0);
    EXPECT_EQ(ui().currentScreen(), CONFIRM_INIT);
    EXPECT_TRUE(onCard(5, 2));
    const std::string asked = onPump([&] { return confirm.messageText(); });
    EXPECT_EQ(asked.rfind("ARE YOU SURE?", 0), 0u) << asked;
    press(requests().encoderPressed_);
    ASSERT_TRUE(screenBecomes(SEQ_BANK_PAGE));
    EXPECT_FALSE(onCard(5, 2));
    EXPECT_EQ(library().itemNames_[5][2], "new sequence");
    EXPECT_EQ(library().bankNames_[5], storage::DiskManager::defaultBankName(5));
    EXPECT_EQ(liveLoad(sequencer().banks()[5].sequences[2].Length), Sequence{}.Length);
    ASSERT_TRUE(untilOnPump([&] { return std::string(page().rowText(2)) == "new sequence"; }));
}

}  // namespace
