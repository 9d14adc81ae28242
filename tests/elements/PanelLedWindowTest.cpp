// LED levels reach the control window: a stand-in period loop runs the panel pass and the
// engine's LED copy each period, and the simulated board reads the half it last wrote.
#include "engine/LedOutput.h"
#include "tests/elements/PanelFixture.h"
#include "tests/support/StandInLoop.h"

namespace {

TEST_F(PanelTest, LedLevelsReachTheControlWindowEveryPeriod) {
    testsupport::StandInLoop loop;
    ASSERT_TRUE(loop.mapped());
    loop.onRender = [this](std::uint8_t* controlHalf) {
        proc_->runPeriod();
        writeLedLevels(ps().ledLevels_, controlHalf);
    };
    loop.start();

    ps().linkedEdit_ = false;
    ps().displayTimbre_ = TIMBRE_A;
    ps().kbOctave.setIndex(1);  // LEDs 19, 21, 20: index 1 lights 21
    ASSERT_TRUE(board_->releasePeriods(3));
    EXPECT_EQ(board_->ledLevel(153), 127);
    EXPECT_EQ(board_->ledLevel(154), 0);
    EXPECT_EQ(board_->ledLevel(21), 127);
    EXPECT_EQ(board_->ledLevel(19), 0);

    // A change shows in the very next period, in whichever half the engine wrote.
    ps().displayTimbre_ = TIMBRE_B;
    ps().kbOctave.setIndex(0);
    ASSERT_TRUE(board_->releasePeriods(1));
    EXPECT_EQ(board_->ledLevel(153), 0);
    EXPECT_EQ(board_->ledLevel(154), 127);
    EXPECT_EQ(board_->ledLevel(19), 127);
    EXPECT_EQ(board_->ledLevel(21), 0);
    for (int led = 0; led < 256; ++led) {
        EXPECT_EQ(board_->ledLevel(led), ps().ledLevels_[static_cast<std::size_t>(led)]) << led;
    }
    loop.stop();
}

}  // namespace
