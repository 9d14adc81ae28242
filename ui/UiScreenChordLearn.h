// The chord-learn screen: it collects a chord (state StageNotes) and assigns it to a key
// (state AssignKey). The screen hands every event to its current state and always restarts at
// StageNotes when shown; the chord manager and the engine report key events through two bytes
// the states read and clear. The states' own handlers belong to the program screens.
#pragma once

#include <atomic>
#include <cstdint>

#include "ui/UiScreenBase.h"
#include "ui/UiState.h"

namespace ui {

enum class ChordLearnState { StageNotes = 0, AssignKey = 1 };

class UiScreenChordLearn;

// The events a chord-learn state handles; each does nothing here.
class UiStateChordLearnBase : public UiStateBase<UiScreenChordLearn> {
  public:
    using UiStateBase::UiStateBase;
    virtual void update() {}
    virtual void redraw() {}
    virtual void onSoftButton0Press() {}
    virtual void onSoftButton2Press() {}
    virtual void onSoftButton3Press() {}
    virtual void onEnterPress() {}
    virtual void onBack() {}
};

class UiStateChordLearnStageNotes : public UiStateChordLearnBase {
  public:
    using UiStateChordLearnBase::UiStateChordLearnBase;
};

class UiStateChordLearnAssignKey : public UiStateChordLearnBase {
  public:
    using UiStateChordLearnBase::UiStateChordLearnBase;
};

class UiScreenChordLearn : public UiScreenBase,
                           public UiStateContext<UiStateChordLearnBase, ChordLearnState, 2> {
  public:
    explicit UiScreenChordLearn(const ui_screen_construction_args_t& args);
    ~UiScreenChordLearn() override;

    void update() override { currentState()->update(); }
    void onSoftButton0Press() override { currentState()->onSoftButton0Press(); }
    void onSoftButton2Press() override { currentState()->onSoftButton2Press(); }
    void onSoftButton3Press() override { currentState()->onSoftButton3Press(); }
    void onEnterPress() override { currentState()->onEnterPress(); }
    void onEncoderPress() override { onEnterPress(); }
    void onBack() override { currentState()->onBack(); }
    void onShow() override;
    void onHide() override;
    void redraw() override { currentState()->redraw(); }

    // The chord manager accepted a key (any thread).
    void onKeyAccepted() { keyAccepted_.store(1, std::memory_order_release); }
    // The engine reports a chord key pressed (true) or released (false) (engine thread).
    void onChordKeyPress(bool pressed) {
        if (!pressed) keyReleased_.store(1, std::memory_order_release);
    }

    // Written by the reporting threads, read and cleared by the states in the pump.
    std::atomic<std::uint8_t> keyAccepted_{0};
    std::atomic<std::uint8_t> keyReleased_{0};

  private:
    // Leaves the current state and puts its LED modes back.
    void leaveState();
};

}  // namespace ui
