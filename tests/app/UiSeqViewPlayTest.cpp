// The sequence view on the running instrument: it shows the window of steps at the play
// position, moves with step input and with playback, stops receiving rows while hidden and is
// refilled when shown again; pictures of the screen at two positions.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "platform/Framebuffer.h"
#include "sequencer/LiveWords.h"
#include "sequencer/Sequencer.h"
#include "tests/app/UiPlayerFixture.h"
#include "tests/support/ReferenceImage.h"
#include "ui/UiScreenSeqView.h"

namespace {

constexpr int SEQ_VIEW = 52;
constexpr int LOWEST = ui::UiScreenSeqView::LOWEST_NOTE;

class UiSeqViewPlayTest : public testsupport::UiPlayerTest {
  protected:
    Sequencer& sequencer() { return *instrument_.system().midi.sequencer; }
    ui::UiScreenSeqView& view() {
        return *static_cast<ui::UiScreenSeqView*>(ui().screen(SEQ_VIEW));
    }
    // Asked again until shown: a pump that starts after the request clears it.
    void show(int id) {
        for (int attempt = 0; attempt < 5 && ui().currentScreen() != id; ++attempt) {
            ui().requests_.requestedScreen_.set(id);
            ui().requests_.screenRequest_.raise();
            screenBecomes(id, 1000);
        }
        ASSERT_EQ(ui().currentScreen(), id);
    }
    std::string drawn() {
        std::string out;
        for (int r = 0; r < 9; ++r) {
            out += "\nrow " + std::to_string(r) + ":";
            for (int c = 0; c < 85; ++c) {
                if (view().grid().drawnCell(r, c)) out += " " + std::to_string(c);
                if (view().grid().model().cell(r, c)) out += " w" + std::to_string(c);
            }
        }
        return out;
    }
    // Step k of the current sequence plays the pitch 24 + k, so row r of a window starting at
    // step s lights column 12 + (s + r) mod 16; step 0 also holds the highest and lowest notes
    // shown and two outside the range.
    // Written once the start-up's own load has run (a load puts back the saved state).
    void writeSequence() {
        ASSERT_TRUE(instrument_.runUntil([&] { return sequencer().pendingCommand() == 0; }, 3000));
        instrument_.step(20);
        Sequence& s = sequencer().currentSequence();
        for (int k = 0; k < 16; ++k)
            liveCopy(s.steps[k].notes[0], SeqNote{24 + k, 0.5f, 100, 0, 0, false, true});
        const int edges[] = {LOWEST, LOWEST + 84, LOWEST - 1, LOWEST + 85};
        for (int i = 0; i < 4; ++i)
            liveCopy(s.steps[0].notes[1 + i], SeqNote{edges[i], 0.5f, 100, 0, 0, false, true});
    }
    // The drawn rows are the window from step s: one lit cell each (two more at step 0).
    bool windowDrawnFrom(int s) {
        auto& grid = view().grid();
        for (int r = 0; r < 9; ++r) {
            const int step = (s + r) % 16;
            int lit = 0;
            for (int c = 0; c < 85; ++c) lit += grid.drawnCell(r, c);
            const int expected = step == 0 ? 3 : 1;
            if (lit != expected || grid.drawnCell(r, 12 + step) != 1) return false;
            if (step == 0 && (grid.drawnCell(r, 0) != 1 || grid.drawnCell(r, 84) != 1))
                return false;
        }
        return true;
    }
    // The pump writes the screen to a file between its loops; the picture is compared from it.
    ::testing::AssertionResult screenMatches(const std::string& name) {
        const std::string file = instrument_.root() + "/" + "shot.png";
        std::filesystem::remove(file);
        ui().requestScreenshot("/shot.png");
        if (!instrument_.runUntil([&] { return std::filesystem::exists(file); }, 3000))
            return ::testing::AssertionFailure() << "no screenshot";
        instrument_.step(20);
        platform::Framebuffer shot;
        if (!shot.readPng(file)) return ::testing::AssertionFailure() << "unreadable screenshot";
        return testsupport::matchesReference(shot, name);
    }
};

TEST_F(UiSeqViewPlayTest, TheViewFollowsThePlayPosition) {
    writeSequence();
    show(SEQ_VIEW);
    ASSERT_TRUE(untilOnPump([&] { return windowDrawnFrom(0); }, 3000))
        << onPump([&] { return drawn(); });
    EXPECT_TRUE(screenMatches("app/seq_view_step1"));

    // Step input moves the stopped sequencer one step at a time.
    for (int s = 1; s <= 3; ++s) {
        sequencer().handleStepInput(0);
        ASSERT_TRUE(untilOnPump([&] { return windowDrawnFrom(s); }, 3000)) << s;
    }
    EXPECT_TRUE(screenMatches("app/seq_view_step4"));

    // Playing, the window moves on by itself.
    sequencer().settings().playRequest.store(true);
    EXPECT_TRUE(untilOnPump(
        [&] {
            for (int s = 5; s < 20; ++s)
                if (windowDrawnFrom(s % 16)) return true;
            return false;
        },
        8000));
    sequencer().settings().playRequest.store(false);
}

TEST_F(UiSeqViewPlayTest, HiddenViewGetsNoRowsAndIsRefilledWhenShown) {
    writeSequence();
    show(SEQ_VIEW);
    ASSERT_TRUE(untilOnPump([&] { return windowDrawnFrom(0); }, 3000));
    // EXIT: back to the patch page, the home page of mode 1.
    ui().requests_.softButtonPressed_[3].raise();
    ASSERT_TRUE(screenBecomes(26));
    instrument_.step(50);  // the router takes the withdrawal at its next pass
    view().grid().model().dirty.store(false);
    sequencer().handleStepInput(0);
    instrument_.step(100);
    EXPECT_FALSE(view().grid().model().dirty.load());

    show(SEQ_VIEW);
    EXPECT_TRUE(untilOnPump([&] { return windowDrawnFrom(1); }, 3000));
}

}  // namespace
