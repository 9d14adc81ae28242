// The clock test played on the running instrument: opened from the tuning menu's service rows,
// it runs while shown against the simulated board's clock input: nothing plugged in, a
// loopback cable that brings the test clock back, and a foreign clock of the wrong frequency.
#include <gtest/gtest.h>

#include "elements/PanelState.h"
#include "tests/app/Instrument.h"
#include "tests/app/PlayerRuns.h"
#include "tests/app/ScreenPlayer.h"
#include "tests/support/Sanitizers.h"
#include "ui/PylonUiMain.h"
#include "ui/UiScreenClockTest.h"
#include "ui/UiScreenTuningMenu.h"

namespace {

using testsupport::Instrument;
using testsupport::ScreenPlayer;
using Menu = ui::UiScreenTuningMenu;
using ClockTest = ui::UiScreenClockTest;

constexpr int CLOCK_DETECT_CHANNEL = 4;

class ClockTestPlayTest : public ::testing::Test {
  protected:
    void SetUp() override {
        if (!testsupport::playerRunsHere()) GTEST_SKIP() << testsupport::PLAYER_SKIPPED;
        ASSERT_TRUE(player_.started());
    }
    PanelState& panel() { return instrument_.system().panelState; }
    ClockTest& screen() {
        return *static_cast<ClockTest*>(player_.ui().screen(ClockTest::SCREEN_ID));
    }

    // The tuning menu, its service rows revealed, then CLOCK TEST; the pump runs the test
    // (a second of it) as it shows the screen.
    ClockTest::Result runTest() {
        const int runs = player_.onPump([&] { return screen().runs(); });
        if (!player_.openServiceRow(Menu::CLOCK_TEST, ClockTest::SCREEN_ID))
            return ClockTest::RUNNING;
        // The screen becomes current before its test runs; the run ends in normal play.
        player_.untilOnPump([&] { return screen().runs() == runs + 1; }, 10000);
        EXPECT_EQ(instrument_.system().engine.voiceMode(), VoiceModes::Normal);
        return player_.onPump([&] { return screen().result(); });
    }

    Instrument instrument_;
    ScreenPlayer player_{instrument_};
};

TEST_F(ClockTestPlayTest, TellsAMissingCableALoopbackAndAWrongClockApart) {
    EXPECT_EQ(runTest(), ClockTest::NOT_PLUGGED_IN);
    EXPECT_TRUE(player_.screenMatches("ui/clock_test_not_plugged_in"));
    player_.click(panel().backButton);
    ASSERT_TRUE(player_.screenBecomes(26));

    instrument_.board().setClockLoopback(true);
    EXPECT_EQ(runTest(), ClockTest::PASS);
    EXPECT_EQ(player_.onPump([&] { return screen().resultText(); }), "SUCCESS");
    EXPECT_FALSE(player_.onPump([&] { return screen().detailShown(); }));
    EXPECT_EQ(instrument_.system().engine.service_.testState_.clockOutTest_.load(), 0)
        << "the test's end resets the test state";
    player_.click(panel().backButton);
    ASSERT_TRUE(player_.screenBecomes(26));

    // A 100 Hz clock from elsewhere, plugged in.
    instrument_.board().setClockLoopback(false);
    instrument_.board().setExternalClock(1, 98305000 / 100);
    instrument_.board().setAdcAllFrames(CLOCK_DETECT_CHANNEL, 32760);
    EXPECT_EQ(runTest(), ClockTest::WRONG_FREQUENCY);
    EXPECT_EQ(player_.onPump([&] { return screen().detailText(); }), "WRONG FREQUENCY MEASURED");
}

}  // namespace
