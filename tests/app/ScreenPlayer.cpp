#include "tests/app/ScreenPlayer.h"

#include <chrono>
#include <filesystem>
#include <thread>

#include "elements/PanelState.h"
#include "platform/Framebuffer.h"
#include "tests/support/ReferenceImage.h"
#include "ui/PylonUiMain.h"
#include "ui/UiComponentList.h"
#include "ui/UiScreenTuningMenu.h"

namespace testsupport {
namespace {

constexpr int ENCODER_PUSH_SWITCH = 77;
constexpr int ENCODER_COUNTS_PER_STEP = 2;

}  // namespace

ui::PylonUiMain& ScreenPlayer::ui() {
    return instrument_.system().ui;
}

::testing::AssertionResult ScreenPlayer::started() {
    if (!until([&] { return ui().initialised(); }, 5000))
        return ::testing::AssertionFailure() << "the UI did not come up";
    if (!screenBecomes(26)) return ::testing::AssertionFailure() << "no patch page";
    return ::testing::AssertionSuccess();
}

int ScreenPlayer::switchOf(GlobalPanelToggle& button) {
    for (const auto& entry :
         instrument_.system().panelState.panelLayouts_[0].globalToggleSwitches_) {
        if (entry.element == &button) return entry.number;
    }
    ADD_FAILURE() << "no switch for the button";
    return -1;
}

bool ScreenPlayer::open(GlobalPanelToggle& button, int screen) {
    // A short look a press: a second press after a long one could close the screen again.
    const auto shown = [&] { return ui().currentScreen() == screen; };
    for (int tries = 0; tries < 3; ++tries) {
        click(button);
        if (watch(shown, std::chrono::milliseconds(scaledWait(1500)), true)) return true;
    }
    return screenBecomes(screen);
}

void ScreenPlayer::hold(GlobalPanelToggle& button, bool down) {
    instrument_.board().setSwitch(switchOf(button), down);
    instrument_.step(5);
}

void ScreenPlayer::click(GlobalPanelToggle& button) {
    hold(button, true);
    hold(button, false);
}

bool ScreenPlayer::focusRow(const ui::UiComponentList& list, int row) {
    for (int tries = 0; tries < 64; ++tries) {
        const int focused = instrument_.onPump([&] { return list.focusedIndex(); });
        if (focused == row) return true;
        // Two counts make one step of the encoder reader.
        const int step = row > focused ? ENCODER_COUNTS_PER_STEP : -ENCODER_COUNTS_PER_STEP;
        const auto position = instrument_.system().panelState.encoderPosition_.load();
        instrument_.board().setEncoder(static_cast<std::uint16_t>(position + step));
        // A step the reader did not take is tried again.
        instrument_.lookOnPump([&] { return list.focusedIndex() != focused; }, 1000);
    }
    return false;
}

bool ScreenPlayer::openServiceRow(int row, int screen) {
    constexpr int TUNING_MENU = 61;
    PanelState& panel = instrument_.system().panelState;
    if (!open(panel.tuningButton, TUNING_MENU)) return false;
    // The screen is current before the pump has put the focus on its first row: a loop more.
    waitForPumpLoops(2);
    auto& menu = *static_cast<ui::UiScreenTuningMenu*>(ui().screen(TUNING_MENU));
    if (!instrument_.onPump([&] { return menu.revealed(); })) {
        // SOFT0 stays held until the pump has served the press of SOFT3, as a player's would.
        hold(panel.soft0Button, true);
        click(panel.soft3Button);
        const bool revealed = instrument_.untilOnPump([&] { return menu.revealed(); });
        hold(panel.soft0Button, false);
        if (!revealed) return false;
    }
    if (!focusRow(menu.list(), row)) return false;
    pushEncoder();
    return screenBecomes(screen);
}

void ScreenPlayer::pushEncoder() {
    instrument_.board().setSwitch(ENCODER_PUSH_SWITCH, true);
    instrument_.step(5);
    instrument_.board().setSwitch(ENCODER_PUSH_SWITCH, false);
    instrument_.step(5);
}

void ScreenPlayer::waitForPumpLoops(int loops) {
    // The first call may end the loop the pump is in already.
    for (int i = 0; i <= loops; ++i) instrument_.runOnPump([] {});
}

bool ScreenPlayer::untilOnPump(const std::function<bool()>& done, int limitMs, bool stepping) {
    return instrument_.untilOnPump(done, limitMs, stepping);
}

bool ScreenPlayer::screenBecomes(int id, int limitMs) {
    return until([&] { return ui().currentScreen() == id; }, limitMs);
}

bool ScreenPlayer::until(const std::function<bool()>& done, int limitMs, bool stepping) {
    return watch(done, std::chrono::milliseconds(conditionWait(limitMs)), stepping);
}

bool ScreenPlayer::watch(const std::function<bool()>& done, std::chrono::milliseconds limit,
                         bool stepping) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (!done()) {
        if (std::chrono::steady_clock::now() > deadline) return false;
        if (stepping) instrument_.step(1);
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}

::testing::AssertionResult ScreenPlayer::screenMatches(const std::string& name, bool stepping) {
    // Two pump loops after the state was reached, so what it drew last is on the display.
    waitForPumpLoops(2);
    const std::string shotFile = "/shot" + std::to_string(++shots_) + ".png";
    const std::filesystem::path file = instrument_.root() + shotFile;
    ui().requestScreenshot(shotFile);
    platform::Framebuffer shot;
    if (!until([&] { return std::filesystem::exists(file) && shot.readPng(file.string()); }, 5000,
               stepping))
        return ::testing::AssertionFailure() << "no screenshot of " << name;
    return matchesReference(shot, name);
}

}  // namespace testsupport
