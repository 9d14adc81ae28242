// The running instrument with its user interface up on the patch page, played as a player
// would: panel switches clicked, screens waited for.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <string>
#include <utility>

#include "elements/PanelState.h"
#include "platform/DataRoot.h"
#include "tests/app/Instrument.h"
#include "tests/app/PlayerRuns.h"
#include "tests/support/Sanitizers.h"
#include "ui/PylonUiMain.h"
#include "ui/UiScreenBase.h"

namespace testsupport {

class UiPlayerTest : public ::testing::Test {
  protected:
    explicit UiPlayerTest(const InstrumentOptions& options = {}) : instrument_(options) {}
    void SetUp() override {
        if (!playerRunsHere()) GTEST_SKIP() << PLAYER_SKIPPED;
        ASSERT_TRUE(instrument_.runUntil([&] { return ui().initialised(); }, 3000));
        ASSERT_TRUE(instrument_.runUntil([&] { return ui().currentScreen() == 26; }, 3000));
        // The first periods announce every start-up setting to the engine (a button change
        // among them ends a quick assignment at once); a player's first touch comes later.
        instrument_.step(50);
    }
    ui::PylonUiMain& ui() { return instrument_.system().ui; }
    PanelState& panel() { return instrument_.system().panelState; }
    bool screenBecomes(int id, int limit = 5000) {
        return instrument_.runUntil([&] { return ui().currentScreen() == id; }, limit);
    }
    // Raises a request and returns once the pump has served it: the pump lowers the flag
    // before it runs the handler, so the return waits for the end of that pump loop too (the
    // screenshot it writes there).
    void serve(ui::UiRequest& request) {
        request.raise();
        instrument_.runUntil([&] { return !request.pending(); }, 5000);
        waitForPumpLoop();
    }
    // Returns once the pump has finished a loop begun after the call (it writes the asked-for
    // screenshot at the end of a loop).
    void waitForPumpLoop() {
        const std::string shot = instrument_.root() + "/pump-loop.png";
        std::filesystem::remove(shot);
        ui().requestScreenshot("/pump-loop.png");
        instrument_.runUntil([&] { return std::filesystem::exists(shot); }, 5000);
    }
    // Screens and their graphics objects belong to the pump: a test reads them there.
    template <class F>
    auto onPump(F&& read) {
        return instrument_.onPump(std::forward<F>(read));
    }
    bool untilOnPump(const std::function<bool()>& done, int limitMs = 5000) {
        return instrument_.untilOnPump(done, limitMs);
    }
    // The panel switch that reports a button (0 when the layout has none).
    int switchOf(const GlobalPanelToggle& button) {
        for (const auto& entry : panel().panelLayouts_[0].globalToggleSwitches_)
            if (entry.element == &button) return entry.number;
        ADD_FAILURE() << "no switch for " << button.displayName();
        return 0;
    }
    // A press and release of a panel switch, a few periods each.
    void click(int sw) {
        instrument_.board().setSwitch(sw, true);
        instrument_.step(5);
        instrument_.board().setSwitch(sw, false);
        instrument_.step(5);
    }
    void click(const GlobalPanelToggle& button) { click(switchOf(button)); }
    // The card refuses the file at a system path: a folder stands where it goes, so the
    // write's final rename fails whichever thread writes first.
    static void refuseFile(const std::string& systemPath) {
        const std::string host = platform::hostPath(systemPath);
        std::filesystem::remove(host);
        std::filesystem::create_directories(host + "/in-the-way");
    }
    // Whether a screen's pop-up shows text within a few pump loops ("": none is shown).
    bool popupShows(int screen, const std::string& text) {
        return untilOnPump([&] { return popupTextOnPump(screen) == text; }, 3000);
    }
    // The text of a screen's pop-up while it is shown, else "" (pump thread).
    std::string popupTextOnPump(int screen) {
        lv_obj_t* popup = ui().screen(screen)->popup();
        if (lv_obj_has_flag(popup, LV_OBJ_FLAG_HIDDEN)) return {};
        return lv_label_get_text(lv_obj_get_child(popup, 0));
    }

    Instrument instrument_;
};

}  // namespace testsupport
