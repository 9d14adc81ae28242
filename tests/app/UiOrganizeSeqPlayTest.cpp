// The sequence and sequence-bank organisers on the running instrument: the player's way
// through picking, the texts and lights of each step, the exchange on the card and in the
// sequencer, and a refused exchange on the card that leaves the card and memory as they were.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "tests/app/UiSeqPlayerFixture.h"
#include "ui/UiScreenProgOrganizeSeq.h"
#include "ui/UiScreenProgOrganizeSeqBank.h"

namespace {

constexpr int ORGANIZE_SEQ = 33;
constexpr int SEQ_BANK_PAGE = 36;
constexpr int ORGANIZE_SEQ_BANK = 37;
constexpr int BLINKING = 4;
constexpr int STEADY = 2;

using UiOrganizeSeqPlayTest = testsupport::UiSeqPlayerTest;

TEST_F(UiOrganizeSeqPlayTest, TwoSequencesChangePlacesOnTheCardAndInTheSequencer) {
    store(0, 1, "alpha", 3);
    store(2, 5, "beta", 9);
    openSeqPage();
    soft(1);
    ASSERT_TRUE(screenBecomes(ORGANIZE_SEQ));
    EXPECT_EQ(ui().currentMode(), 12);
    auto& page = at<ui::UiScreenProgOrganizeSeq>(ORGANIZE_SEQ);
    EXPECT_EQ(onPump([&] { return page.sourceText(); }), ":B01:SELECT A SEQUENCE");
    EXPECT_FALSE(onPump([&] { return page.destRowShown(); }));
    EXPECT_EQ(panel().stepButton[7].ledMode_.load(), BLINKING);

    progStep(1);
    EXPECT_EQ(onPump([&] { return page.sourceText(); }), ":B01:S02 alpha");
    EXPECT_EQ(onPump([&] { return page.softButtonText(0); }), 71);  // "NEXT"
    EXPECT_EQ(panel().stepButton[1].ledMode_.load(), STEADY);
    EXPECT_EQ(panel().stepButton[1].ledLevel_.load(), 127);
    EXPECT_EQ(panel().stepButton[0].ledLevel_.load(), 0);
    EXPECT_EQ(panel().soft0Button.ledMode_.load(), BLINKING);
    soft(0);
    EXPECT_EQ(onPump([&] { return page.destText(); }), ":B01:SELECT A NEW POSITION");
    EXPECT_TRUE(onPump([&] { return page.destRowShown(); }));

    // SEQ BANK picks the destination's bank, and back.
    soft(2);
    EXPECT_TRUE(onPump([&] { return page.softButtonPressed(2); }));
    progStep(2);
    EXPECT_EQ(onPump([&] { return page.destText(); }), ":B03:SELECT A NEW BANK");
    soft(2);
    EXPECT_FALSE(onPump([&] { return page.softButtonPressed(2); }));
    progStep(5);
    EXPECT_EQ(onPump([&] { return page.destText(); }), ":B03:S06 beta");
    EXPECT_EQ(onPump([&] { return page.softButtonText(0); }), 58);  // "CONFIRM"
    // Back goes to the source's confirmation, not to the destination pick.
    press(requests().backPressed_);
    EXPECT_EQ(onPump([&] { return page.currentIndex(); }), ui::OrganizeState::ConfirmSource);
    soft(0);
    progStep(5);
    soft(0);

    ASSERT_TRUE(screenBecomes(SEQ_PAGE));
    EXPECT_EQ(ui().currentMode(), 4);
    EXPECT_EQ(library().itemNames_[0][1], "beta");
    EXPECT_EQ(library().itemNames_[2][5], "alpha");
    EXPECT_TRUE(onCard(0, 1));
    EXPECT_TRUE(onCard(2, 5));
    EXPECT_TRUE(instrument_.runUntil(
        [&] {
            return liveLoad(sequencer().banks()[0].sequences[1].Length) == 9 &&
                   liveLoad(sequencer().banks()[2].sequences[5].Length) == 3;
        },
        3000));
}

TEST_F(UiOrganizeSeqPlayTest, ARefusedFileExchangeChangesNothing) {
    store(0, 2, "alpha", 3);
    store(0, 3, "beta", 9);
    // A stray file under the incoming name: the library refuses to replace it.
    const std::string stray = host(library().itemFile(0, 2));
    const std::string strayB = stray.substr(0, stray.rfind('/') + 1) + "beta.jvseq";
    std::ofstream(strayB) << "stray";
    openSeqPage();
    soft(1);
    ASSERT_TRUE(screenBecomes(ORGANIZE_SEQ));
    progStep(2);
    soft(0);
    progStep(3);
    soft(0);
    ASSERT_TRUE(screenBecomes(SEQ_PAGE));
    instrument_.step(50);
    EXPECT_EQ(library().itemNames_[0][2], "alpha");
    EXPECT_EQ(library().itemNames_[0][3], "beta");
    EXPECT_TRUE(onCard(0, 2));
    EXPECT_TRUE(onCard(0, 3));
    EXPECT_TRUE(std::filesystem::exists(strayB));
    EXPECT_EQ(liveLoad(sequencer().banks()[0].sequences[2].Length), 3);
    EXPECT_EQ(liveLoad(sequencer().banks()[0].sequences[3].Length), 9);
}

TEST_F(UiOrganizeSeqPlayTest, TwoSequenceBanksChangePlaces) {
    store(1, 0, "first", 4);
    store(4, 7, "second", 11);
    openSeqPage();
    soft(2);
    ASSERT_TRUE(screenBecomes(SEQ_BANK_PAGE));
    soft(1);
    ASSERT_TRUE(screenBecomes(ORGANIZE_SEQ_BANK));
    auto& page = at<ui::UiScreenProgOrganizeSeqBank>(ORGANIZE_SEQ_BANK);
    EXPECT_EQ(onPump([&] { return page.sourceText(); }), ":SELECT A BANK");
    progStep(1);
    EXPECT_EQ(onPump([&] { return page.sourceText(); }).rfind(":B02 ", 0), 0u);
    soft(0);
    // The destination row names the previous destination bank, 1 at the first use.
    EXPECT_EQ(onPump([&] { return page.destText(); }), ":B01 SELECT A NEW POSITION");
    progStep(4);
    soft(0);
    ASSERT_TRUE(screenBecomes(SEQ_BANK_PAGE));
    EXPECT_EQ(ui().currentMode(), 15);
    EXPECT_EQ(library().itemNames_[4][0], "first");
    EXPECT_EQ(library().itemNames_[1][7], "second");
    EXPECT_TRUE(onCard(4, 0));
    EXPECT_TRUE(onCard(1, 7));
    EXPECT_FALSE(onCard(1, 0));
    EXPECT_TRUE(instrument_.runUntil(
        [&] {
            return liveLoad(sequencer().banks()[4].sequences[0].Length) == 4 &&
                   liveLoad(sequencer().banks()[1].sequences[7].Length) == 11;
        },
        3000));
}

// Screens opened over the bank organiser (mode 16) come back to it, not to the patch page.
TEST_F(UiOrganizeSeqPlayTest, LeavingChordLearnComesBackToTheBankOrganiser) {
    constexpr int CHORD_LEARN_SWITCH = 146;
    constexpr int CHORD_LEARN = 68;
    openSeqPage();
    soft(2);
    ASSERT_TRUE(screenBecomes(SEQ_BANK_PAGE));
    soft(1);
    ASSERT_TRUE(screenBecomes(ORGANIZE_SEQ_BANK));
    ASSERT_EQ(ui().currentMode(), 16);
    click(CHORD_LEARN_SWITCH);
    ASSERT_TRUE(screenBecomes(CHORD_LEARN));
    soft(3);
    ASSERT_TRUE(screenBecomes(ORGANIZE_SEQ_BANK));
    instrument_.step(50);
    EXPECT_EQ(ui().currentScreen(), ORGANIZE_SEQ_BANK);
    EXPECT_EQ(ui().currentMode(), 16);
}

TEST_F(UiOrganizeSeqPlayTest, ABankExchangeRefusedOnTheCardChangesNothing) {
    store(1, 0, "first", 4);
    store(4, 7, "second", 11);
    // A scratch folder left by a power cut may hold a whole bank: the library never
    // overwrites it.
    const std::string root = host(library().bankPath(0));
    const std::string scratch = root.substr(0, root.rfind("/bank")) + "/bank00";
    std::filesystem::create_directories(scratch);
    openSeqPage();
    soft(2);
    ASSERT_TRUE(screenBecomes(SEQ_BANK_PAGE));
    soft(1);
    ASSERT_TRUE(screenBecomes(ORGANIZE_SEQ_BANK));
    progStep(1);
    soft(0);
    progStep(4);
    soft(0);
    ASSERT_TRUE(screenBecomes(SEQ_BANK_PAGE));
    instrument_.step(50);
    EXPECT_EQ(library().itemNames_[1][0], "first");
    EXPECT_EQ(library().itemNames_[4][7], "second");
    EXPECT_TRUE(onCard(1, 0));
    EXPECT_EQ(liveLoad(sequencer().banks()[1].sequences[0].Length), 4);
    EXPECT_EQ(liveLoad(sequencer().banks()[4].sequences[7].Length), 11);
}

}  // namespace
