// The sequence page and the copy-sequence screen on the running instrument: a program button
// loads a sequence at once while the sequencer is stopped and only queues it while it plays
// (its button blinking until the change is made); a rename through the name editor renames
// the file on the card; a copy makes the destination the playing sequence with the source's
// notes and leaves the card as it was.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <thread>

#include "tests/app/UiSeqPlayerFixture.h"
#include "tests/support/Sanitizers.h"
#include "ui/UiScreenEditName.h"
#include "ui/UiScreenProgCopySeq.h"
#include "ui/UiScreenProgSeq.h"

namespace {

constexpr int BLINKING = 4;
constexpr int STEADY = 2;
constexpr int COPY_SCREEN = 34;

class UiSeqPagePlayTest : public testsupport::UiSeqPlayerTest {
  protected:
    ui::UiScreenProgSeq& page() { return at<ui::UiScreenProgSeq>(SEQ_PAGE); }
    bool shows(const char* steps, const char* position) {
        return std::string(page().stepsText()) == steps &&
               std::string(page().positionText()) == position;
    }
    bool idle() {
        return instrument_.runUntil([&] { return sequencer().pendingCommand() == 0; }, 3000);
    }
    static std::string contents(const std::string& path) {
        std::ifstream in(path);
        std::stringstream s;
        s << in.rdbuf();
        return s.str();
    }
};

TEST_F(UiSeqPagePlayTest, StoppedAButtonLoadsAtOnce) {
    store(0, 5, "one", 0);
    store(0, 6, "sixteen", 15);
    openSeqPage();
    progStep(5);
    ASSERT_TRUE(untilOnPump([&] { return shows("1 STEP", "B:01S:06"); }, 3000))
        << onPump([&] { return std::string(page().stepsText()) + " " + page().positionText(); });
    EXPECT_EQ(sequencer().currentSeq(), 5);
    EXPECT_TRUE(untilOnPump([&] { return std::string(page().nameText()) == "one"; }));
    EXPECT_TRUE(instrument_.runUntil(
        [&] {
            return panel().stepButton[5].ledLevel_.load() == 127 &&
                   panel().stepButton[5].ledMode_.load() == STEADY;
        },
        3000));
    progStep(6);
    ASSERT_TRUE(untilOnPump([&] { return shows("16 STEPS", "B:01S:07"); }, 3000));
    EXPECT_TRUE(instrument_.runUntil([&] { return panel().stepButton[5].ledLevel_.load() == 0; }));
}

TEST_F(UiSeqPagePlayTest, PlayingAButtonQueuesTheChangeUntilTheSequenceEnds) {
    // Eight steps: long enough that a loaded machine sees the change queued before it is taken.
    store(0, 0, "short", 7);
    store(0, 9, "next", 15);
    openSeqPage();
    ASSERT_TRUE(idle());
    sequencer().settings().seqChangeImmediate.store(false);
    sequencer().settings().playRequest.store(true);
    instrument_.step(20);
    progStep(9);
    EXPECT_TRUE(instrument_.runUntil(
        [&] { return panel().stepButton[9].ledMode_.load() == BLINKING; }, 3000));
    EXPECT_EQ(onPump([&] { return page().positionText(); }), "B:01S:01")
        << "the position waits for the change";
    // The short sequence ends: the queued one takes over and lights steadily.
    ASSERT_TRUE(untilOnPump([&] { return shows("16 STEPS", "B:01S:10"); }, 15000));
    EXPECT_TRUE(untilOnPump([&] { return std::string(page().nameText()) == "next"; }));
    EXPECT_TRUE(instrument_.runUntil(
        [&] { return panel().stepButton[9].ledMode_.load() == STEADY; }, 3000));
    sequencer().settings().playRequest.store(false);
}

TEST_F(UiSeqPagePlayTest, RenameThroughTheEditorRenamesTheFile) {
    store(0, 0, "before", 6);
    const std::string old = host(library().itemFile(0, 0));
    const std::string data = contents(old);
    openSeqPage();
    progStep(0);  // loaded again, it shows its stored name
    ASSERT_TRUE(untilOnPump([&] { return std::string(page().nameText()) == "before"; }));
    soft(0);
    ASSERT_TRUE(screenBecomes(ui::PylonUiMain::EDIT_NAME_SCREEN));
    auto& editor = at<ui::UiScreenEditName>(ui::PylonUiMain::EDIT_NAME_SCREEN);
    ASSERT_TRUE(untilOnPump([&] { return editor.currentName() == "before"; }, 3000));
    // The cells take the new name through their elements, as the data-entry control would.
    const std::string typed = "after ";
    for (std::size_t i = 0; i < typed.size(); ++i)
        panel().nameCharacter[i].setIntValue(ui::nameCharIndex(typed[i]));
    ASSERT_TRUE(untilOnPump([&] { return editor.currentName() == "after"; }, 3000));
    press(requests().enterPressed_);
    ASSERT_TRUE(screenBecomes(SEQ_PAGE));
    EXPECT_EQ(library().itemNames_[0][0], "after");
    EXPECT_FALSE(std::filesystem::exists(old));
    EXPECT_EQ(contents(host(library().itemFile(0, 0))), data);
    EXPECT_TRUE(untilOnPump([&] { return std::string(page().nameText()) == "after"; }));
}

// A controller on the MIDI input keeps choosing sequences with program changes, which the
// router loads by their stored names, while the player renames the loaded one through the name
// editor: the names pass whole between the two threads (the thread sanitizer checks the
// hand-over), and once both are done the loaded sequence shows its stored name.
TEST_F(UiSeqPagePlayTest, ProgramChangesLoadWhileThePlayerRenamesTheLoadedSequence) {
    constexpr int SEQ_CHANNEL = 9;
    store(0, 3, "three", 4);
    store(0, 4, "four", 6);
    store(0, 5, "five", 8);
    onPump([&] {
        panel().midiInChannel.setIndex(0);
        panel().seqProgramChangeChannel.setIndex(SEQ_CHANNEL);
        return 0;
    });
    openSeqPage();

    std::atomic<bool> stop{false};
    std::thread controller([&] {
        for (int i = 0; !stop.load(); ++i) {
            instrument_.sendDin(testsupport::programChangeEvent(SEQ_CHANNEL, 3 + i % 2));
            // The controller's own pace, unrelated to the screens'.
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
    });
    auto stopController = [&] {
        stop.store(true);
        if (controller.joinable()) controller.join();
    };
    struct Joined {
        std::function<void()> stop;
        ~Joined() { stop(); }
    } joined{stopController};
    ASSERT_TRUE(instrument_.runUntil([&] { return sequencer().currentSeq() != 0; }, 3000));

    // The board stands still meanwhile: the screens and the router meet only where the names
    // pass between them.
    auto softOnPump = [&](int i) {
        ui::UiRequest& request = requests().softButtonPressed_[static_cast<std::size_t>(i)];
        request.raise();
        return instrument_.untilOnPump([&] { return !request.pending(); }, 5000, false);
    };
    auto shownOnPump = [&](int id) {
        return instrument_.untilOnPump([&] { return ui().currentScreen() == id; }, 5000, false);
    };
    for (int round = 0; round < 20; ++round) {
        ASSERT_TRUE(softOnPump(0));  // EDIT NAME
        ASSERT_TRUE(shownOnPump(ui::PylonUiMain::EDIT_NAME_SCREEN));
        ASSERT_TRUE(softOnPump(1));  // a random name
        ASSERT_TRUE(softOnPump(2));  // SAVE NAME: the loaded sequence takes it
        ASSERT_TRUE(shownOnPump(SEQ_PAGE));
    }
    stopController();
    // A last program change after all the others: once it is loaded the router is done.
    instrument_.sendDin(testsupport::programChangeEvent(SEQ_CHANNEL, 5));
    ASSERT_TRUE(instrument_.runUntil(
        [&] { return sequencer().currentSeq() == 5 && sequencer().pendingCommand() == 0; }, 5000));
    EXPECT_EQ(sequencer().currentName(), "five");
    // Every rename reached the card under the name the library keeps.
    for (int item : {3, 4}) EXPECT_TRUE(onCard(0, item)) << library().itemNames_[0][item];
}

// Bank 1 sequence 3 (a low note) copied onto bank 2 sequence 5: the destination plays the
// source's note under the source's name, and its file keeps what it held.
TEST_F(UiSeqPagePlayTest, CopyPlaysTheSourceAndWritesNothing) {
    store(0, 2, "source", 15);
    store(1, 4, "target", 15);
    Sequence& live = sequencer().banks()[0].sequences[2];
    Sequence source = liveCopyOf(live);
    source.steps[0].notes[0] = SeqNote{40, 0.5f, 100, 0, 0, false, true};
    liveCopy(live, source);
    ASSERT_EQ(sequencer().seqManager().saveSequence(0, 2, source, sequencer().banks()[0].settings),
              0);
    const std::string targetFile = host(library().itemFile(1, 4));
    const std::string targetData = contents(targetFile);
    openSeqPage();
    progStep(2);
    ASSERT_TRUE(instrument_.runUntil([&] { return sequencer().currentSeq() == 2; }, 3000));
    press(requests().copyPressed_);
    ASSERT_TRUE(screenBecomes(COPY_SCREEN));
    progStep(4);
    soft(2);
    progStep(1);
    EXPECT_EQ(onPump([&] { return at<ui::UiScreenProgCopySeq>(COPY_SCREEN).destText(); }),
              ":B02:S05");
    soft(0);
    ASSERT_TRUE(screenBecomes(SEQ_PAGE));
    ASSERT_TRUE(instrument_.runUntil(
        [&] { return sequencer().currentBank() == 1 && sequencer().currentSeq() == 4; }, 3000));
    EXPECT_TRUE(untilOnPump([&] { return shows("16 STEPS", "B:02S:05"); }, 3000));
    EXPECT_TRUE(untilOnPump([&] { return std::string(page().nameText()) == "source"; }));
    EXPECT_TRUE(liveLoad(sequencer().currentSequence().modified));
    // The piano roll shows the playing window: the copied note in its first row.
    EXPECT_TRUE(untilOnPump([&] { return page().grid().drawnCell(0, 40 - 36) == 1; }, 3000));
    EXPECT_EQ(contents(targetFile), targetData) << "the copy is an unsaved edit";
    EXPECT_EQ(library().itemNames_[1][4], "target");
}

// PANEL COMPARE held on the sequence or step page is the sequence compare; entering the bank,
// patch, modulation-map or arpeggiator page ends it and switches the toggle off.
TEST_F(UiSeqPagePlayTest, EnteringAPatchSidePageEndsASequenceCompare) {
    const int compareSwitch = switchOf(panel().panelCompareButton);
    std::atomic<bool>& held = sequencer().settings().compareHeld;
    struct Page {
        int section, screen;
    };
    for (const int from : {SEQ_SECTION, SEQ_SECTION + 1}) {  // sequence page, step page
        for (const Page to : {Page{0, 25}, Page{1, 26}, Page{2, 27}, Page{3, 28}}) {
            SCOPED_TRACE(testing::Message() << "from " << from << " to " << to.section);
            requests().progStateButton_.set(from);
            press(requests().progStateRequest_);
            ASSERT_TRUE(screenBecomes(SEQ_PAGE + from - SEQ_SECTION));
            instrument_.board().setSwitch(compareSwitch, true);
            ASSERT_TRUE(instrument_.runUntil([&] { return held.load(); }, 3000));
            EXPECT_NE(panel().panelCompareButton.state_.load(), 0);

            requests().progStateButton_.set(to.section);
            press(requests().progStateRequest_);
            ASSERT_TRUE(screenBecomes(to.screen));
            EXPECT_FALSE(held.load());
            EXPECT_EQ(panel().panelCompareButton.state_.load(), 0);
            EXPECT_EQ(panel().panelCompareButton.float_.load(), 0.0f);
            instrument_.board().setSwitch(compareSwitch, false);
            instrument_.step(20);
            EXPECT_FALSE(held.load());
        }
    }
}

}  // namespace
