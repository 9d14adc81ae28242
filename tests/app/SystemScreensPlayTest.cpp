// The system screens played on the running instrument: the menu leads to the firmware update,
// the MIDI page to the monitor, which shows what came in on DIN and what the keyboard sent.
#include <gtest/gtest.h>

#include "elements/PanelState.h"
#include "tests/app/Instrument.h"
#include "tests/app/PlayerRuns.h"
#include "tests/app/ScreenPlayer.h"
#include "tests/support/Sanitizers.h"
#include "ui/PylonUiMain.h"
#include "ui/UiComponentListRows.h"
#include "ui/UiScreenMidiMonitor.h"
#include "ui/UiScreenMoreBase.h"

namespace {

using testsupport::Instrument;
using testsupport::ScreenPlayer;
using Monitor = ui::UiScreenMidiMonitor;

constexpr int MIDI_PAGE = 57;
constexpr int MIDI_MONITOR = 58;
constexpr int SYSTEM_MENU = 60;
constexpr int FW_UPDATE = 74;
constexpr int MENU_FW_UPDATE_ROW = 7;
constexpr int MENU_RESET_ROW = 8;

class SystemScreensPlayTest : public ::testing::Test {
  protected:
    void SetUp() override {
        if (!testsupport::playerRunsHere()) GTEST_SKIP() << testsupport::PLAYER_SKIPPED;
        ASSERT_TRUE(player_.started());
    }
    PanelState& panel() { return instrument_.system().panelState; }
    Monitor& monitor() { return *static_cast<Monitor*>(player_.ui().screen(MIDI_MONITOR)); }

    Instrument instrument_;
    ScreenPlayer player_{instrument_};
};

TEST_F(SystemScreensPlayTest, TheMenuLeadsToTheFirmwareUpdateAndBackLeavesIt) {
    ASSERT_TRUE(player_.open(panel().menuButton, SYSTEM_MENU));
    auto* menu = static_cast<ui::UiScreenMoreBase*>(player_.ui().screen(SYSTEM_MENU));
    ASSERT_TRUE(player_.focusRow(menu->list(), MENU_FW_UPDATE_ROW));
    player_.pushEncoder();
    ASSERT_TRUE(player_.screenBecomes(FW_UPDATE));
    EXPECT_TRUE(player_.screenMatches("ui/fw_update_ready"));
    player_.click(panel().backButton);
    EXPECT_TRUE(player_.screenBecomes(26));
}

// The menu's own setting rows lie above the display while the reset row has the focus; they
// show the reset values when the player scrolls back to them.
TEST_F(SystemScreensPlayTest, ResetGlobalSettingsShowsTheDefaultsOnTheMenuRows) {
    ASSERT_TRUE(player_.open(panel().menuButton, SYSTEM_MENU));
    auto* menu = static_cast<ui::UiScreenMoreBase*>(player_.ui().screen(SYSTEM_MENU));
    BaseElement* const settings[] = {&panel().showParamChanges, &panel().paramChangeTime,
                                     &panel().knobMode};
    auto shown = [&](int row) {
        return player_.onPump([&] {
            auto* r = static_cast<ui::UiComponentListParamBase*>(menu->list().row(row));
            return lv_label_get_text(r->valueLabel());
        });
    };
    auto valueOf = [&](BaseElement* e) { return player_.onPump([&] { return e->valueText(); }); };
    std::string defaults[3];
    for (int row = 0; row < 3; ++row) defaults[row] = valueOf(settings[row]);

    // The player's own choices, shown on the rows.
    player_.onPump([&] {
        panel().showParamChanges.setState(1);
        panel().knobMode.setIndex(1);
        return 0;
    });
    ASSERT_TRUE(player_.focusRow(menu->list(), 2));
    ASSERT_TRUE(player_.until([&] { return shown(2) != defaults[2]; }));
    ASSERT_TRUE(player_.focusRow(menu->list(), 0));
    ASSERT_NE(shown(0), defaults[0]);

    ASSERT_TRUE(player_.focusRow(menu->list(), MENU_RESET_ROW));
    player_.pushEncoder();
    ASSERT_TRUE(player_.until([&] { return panel().knobMode.index_.load() == 0; }));
    player_.waitForPumpLoops(2);
    for (int row = 0; row < 3; ++row) {
        SCOPED_TRACE(row);
        EXPECT_EQ(valueOf(settings[row]), defaults[row]);
        EXPECT_EQ(shown(row), defaults[row]) << "the row shows the reset value";
    }
}

TEST_F(SystemScreensPlayTest, TheMonitorShowsReceivedAndSentEvents) {
    ASSERT_TRUE(player_.open(panel().midiButton, MIDI_PAGE));
    // The monitor's row comes last.
    auto* midiPage = static_cast<ui::UiScreenMoreBase*>(player_.ui().screen(MIDI_PAGE));
    const int last = player_.onPump([&] { return midiPage->list().rowCount() - 1; });
    ASSERT_TRUE(player_.focusRow(midiPage->list(), last));
    player_.pushEncoder();
    ASSERT_TRUE(player_.screenBecomes(MIDI_MONITOR));
    EXPECT_TRUE(player_.until([&] { return panel().midiButton.ledLevel_.load() == 127; }));

    const int received = monitor().recordedCount(Monitor::RECEIVED);
    instrument_.sendDin(testsupport::noteOnEvent(0, 60, 100));
    instrument_.sendDin(testsupport::controllerEvent(0, 74, 12));
    ASSERT_TRUE(
        player_.until([&] { return monitor().recordedCount(Monitor::RECEIVED) >= received + 2; }));
    EXPECT_TRUE(player_.screenMatches("ui/midi_monitor_received"));

    // The panel keyboard plays four notes, which the router sends out; with controllers not
    // sent (the pedals' start-up readings) they fill the ring.
    panel().sendCc.turnOff();
    instrument_.step(20);
    const int sent = monitor().recordedCount(Monitor::SENT);
    for (int key = 12; key < 16; ++key) {
        instrument_.key(key, true);
        instrument_.step(20);
        instrument_.key(key, false);
        instrument_.step(20);
    }
    ASSERT_TRUE(player_.until([&] { return monitor().recordedCount(Monitor::SENT) >= sent + 8; }));
    player_.click(panel().soft1Button);
    EXPECT_TRUE(player_.screenMatches("ui/midi_monitor_sent"));

    player_.click(panel().backButton);
    EXPECT_TRUE(player_.screenBecomes(MIDI_PAGE));
}

}  // namespace
