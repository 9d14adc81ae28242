// The checks every start makes on the running instrument: the sustain pedal's level a second
// after the user interface came up sets the pedal polarity, and the panel controller's firmware
// version decides whether its firmware is rewritten.
#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "elements/PanelState.h"
#include "platform/Commands.h"
#include "tests/app/Instrument.h"
#include "tests/app/ScreenPlayer.h"
#include "ui/PylonUiMain.h"
#include "ui/UiScreenProgPanelUpdate.h"

namespace {

using testsupport::Instrument;

constexpr int SUSTAIN_CHANNEL = 0;
constexpr int PATCH_PAGE = 26;
constexpr int PANEL_UPDATE_PAGE = 38;
constexpr int PANEL_UPDATE_MODE = 17;

bool flashed() {
    for (const platform::CommandRecord& r : platform::commands().log())
        if (r.kind == platform::CommandKind::Flashrom) return true;
    return false;
}

TEST(StartUpChecks, ASustainPedalHeldAtStartTurnsThePolarityOverAReleasedOneLeavesIt) {
    struct Row {
        std::uint16_t word;  // ADC word of the sustain input: 0 reads +1, 65520 reads -1
        bool held;
        int polarity;
    };
    const Row rows[] = {{65000, true, 1}, {0, false, 0}};
    for (const Row& r : rows) {
        SCOPED_TRACE(r.held ? "held" : "released");
        // The pedal is where it is before the start-up's one-second check can look at it,
        // however slowly a loaded machine brings the instrument up.
        testsupport::InstrumentOptions options;
        options.prepareBoard = [&](platform::SimBoard& board) {
            board.setAdcAllFrames(SUSTAIN_CHANNEL, r.word);
        };
        Instrument instrument(options);
        app::System& s = instrument.system();
        ASSERT_TRUE(instrument.runUntil([&] {
            const std::optional<float> level = s.engine.sustainInputLevel();
            return level && (r.held ? *level < -0.5f : *level > -0.5f);
        }));
        // The start-up timer ends itself once it has run.
        ASSERT_TRUE(instrument.untilOnPump([&] { return s.ui.startupTimer_ == nullptr; }));
        EXPECT_EQ(s.panelState.sustainInPolarity.index_.load(), r.polarity);
        EXPECT_FLOAT_EQ(s.panelState.sustainInPolarity.position_.load(), r.polarity / 2.0f);
        // The engine took the polarity the check chose and reported it for the settings file.
        constexpr std::size_t STORED_POLARITY = 17;
        EXPECT_TRUE(instrument.untilOnPump(
            [&] { return s.settings.settings_.bytes[STORED_POLARITY] == r.polarity; }));
    }
}

TEST(StartUpChecks, ACurrentPanelIsLeftAloneOnceItHasReportedItsVersion) {
    platform::commands().reset();
    Instrument instrument;
    ui::PylonUiMain& ui = instrument.system().ui;
    // No period has run: the panel has not reported a version and the request waits for it.
    instrument.runOnPump([] {});
    EXPECT_TRUE(ui.requests_.panelUpdateRequest_.pending());
    ASSERT_TRUE(
        instrument.untilOnPump([&] { return !ui.requests_.panelUpdateRequest_.pending(); }));
    EXPECT_EQ(instrument.onPump([&] { return ui.currentScreen(); }), PATCH_PAGE);
    EXPECT_FALSE(instrument.onPump([&] { return ui.panelUpdateRunning_; }));
    EXPECT_FALSE(flashed());
}

TEST(StartUpChecks, AnOldPanelIsRewrittenAtStartAndThePageSaysHowItEnded) {
    struct Row {
        bool scriptedSuccess;  // unscripted, the host's flash tool fails
        const char* body;
        const char* reference;
    };
    const Row rows[] = {
        {false, "UPDATE FAILED\n\nPLEASE POWER-CYCLE YOUR INSTRUMENT", "ui/panel_update_failed"},
        {true, "UPDATE COMPLETE\n\nPLEASE POWER-CYCLE", "ui/panel_update_complete"},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.reference);
        platform::commands().reset();
        if (r.scriptedSuccess)
            platform::commands().scriptStatus(platform::CommandKind::Flashrom, 0);
        Instrument instrument;
        testsupport::ScreenPlayer player(instrument);
        ui::PylonUiMain& ui = instrument.system().ui;
        instrument.board().setPanelVersion(3);
        ASSERT_TRUE(player.screenBecomes(PANEL_UPDATE_PAGE));
        // The page shows before the pump sets the mode: read it once that loop has ended.
        EXPECT_EQ(player.onPump([&] { return ui.currentMode(); }), PANEL_UPDATE_MODE);
        EXPECT_EQ(instrument.system().panelState.progPatchButton.ledLevel_.load(), 127);
        ASSERT_TRUE(player.untilOnPump([&] { return !ui.panelUpdateRunning_; }, 10000));
        EXPECT_TRUE(flashed());
        auto& page = *static_cast<ui::UiScreenProgPanelUpdate*>(ui.screen(PANEL_UPDATE_PAGE));
        EXPECT_EQ(player.onPump([&] { return page.bodyText(); }), std::string(r.body));
        EXPECT_TRUE(player.screenMatches(r.reference));
        EXPECT_FALSE(ui.requests_.panelUpdateRequest_.pending()) << "one update per start";
    }
}

}  // namespace
