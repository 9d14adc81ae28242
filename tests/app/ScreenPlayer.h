// Plays the running instrument's screens as a player does: panel buttons by their element, the
// encoder turned and pushed, the current screen awaited and its picture compared with a
// reference PNG.
#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <string>

#include "tests/app/Instrument.h"

class GlobalPanelToggle;
namespace ui {
class PylonUiMain;
class UiComponentList;
}  // namespace ui

namespace testsupport {

class ScreenPlayer {
  public:
    explicit ScreenPlayer(Instrument& instrument) : instrument_(instrument) {}

    ui::PylonUiMain& ui();
    // Waits for the UI to come up on the patch page.
    ::testing::AssertionResult started();
    // A press and release of the switch of a panel button, a few periods each.
    void click(GlobalPanelToggle& button);
    // Clicks a panel button until the screen it opens is shown (a press right after start-up
    // can go unseen); false when it never is.
    bool open(GlobalPanelToggle& button, int screen);
    // Holds or lets go of a panel button.
    void hold(GlobalPanelToggle& button, bool down);
    // Turns the encoder a step at a time until the list's focus is on the row; false when the
    // focus stops moving.
    bool focusRow(const ui::UiComponentList& list, int row);
    void pushEncoder();
    // The tuning menu, its service rows revealed (SOFT0 held, SOFT3 pressed) unless they are,
    // then the row pushed; false when the screen it opens is never shown.
    bool openServiceRow(int row, int screen);
    // Waits for the screen, generously: the pump runs on wall time on a loaded machine.
    bool screenBecomes(int id, int limitMs = 5000);
    // Waits until the condition (on atomics or the board) holds, stepping the board unless its
    // periods have stopped (the engine's threads ended by a firmware update); the limit is drawn
    // generously from limitMs (conditionWait).
    bool until(const std::function<bool()>& done, int limitMs = 5000, bool stepping = true);
    // The same for a condition on the screens, checked on the pump thread once a loop.
    bool untilOnPump(const std::function<bool()>& done, int limitMs = 5000, bool stepping = true);
    // Returns once the pump has run that many whole loops.
    void waitForPumpLoops(int loops);
    // A value read from the screens on the pump thread (see Instrument::onPump).
    template <class F>
    auto onPump(F&& read) {
        return instrument_.onPump(std::forward<F>(read));
    }
    // The display as the pump draws it next, compared with tests/reference/<name>.png.
    ::testing::AssertionResult screenMatches(const std::string& name, bool stepping = true);

  private:
    int switchOf(GlobalPanelToggle& button);
    bool watch(const std::function<bool()>& done, std::chrono::milliseconds limit, bool stepping);

    Instrument& instrument_;
    int shots_ = 0;
};

}  // namespace testsupport
