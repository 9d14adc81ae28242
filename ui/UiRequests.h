// The one-byte request flags through which other threads ask the UI pump for work, with their
// arguments. A writer stores the arguments and then raises the flag (release); the pump sees
// the flag (acquire), reads the arguments, does the work and lowers the flag.
#pragma once

#include <array>
#include <atomic>

namespace ui {

struct UiRequest {
    std::atomic<bool> flag{false};
    void raise() { flag.store(true, std::memory_order_release); }
    bool pending() const { return flag.load(std::memory_order_acquire); }
    // True once for a raised flag, lowering it.
    bool take() { return pending() && (flag.store(false, std::memory_order_relaxed), true); }
    void clear() { flag.store(false, std::memory_order_release); }
};

// An argument member; relaxed, ordered by its flag.
struct UiArgument {
    std::atomic<int> value{0};
    void set(int v) { value.store(v, std::memory_order_relaxed); }
    int get() const { return value.load(std::memory_order_relaxed); }
};

struct UiRequests {
    std::array<UiRequest, 4> softButtonPressed_;
    std::array<UiRequest, 4> softButtonReleased_;
    UiRequest progStepPressed_, progStepReleased_;
    UiArgument progStepPressIndex_, progStepReleaseIndex_;
    UiRequest initPressed_, initReleased_;
    UiRequest enterPressed_, enterReleased_;
    UiRequest encoderPressed_, encoderReleased_;
    UiRequest copyPressed_, copyReleased_;
    UiRequest savePressed_, saveReleased_;
    UiRequest pageIncPressed_, pageIncReleased_;
    UiRequest pageDecPressed_, pageDecReleased_;
    UiRequest backPressed_;
    UiRequest seqRecordPressed_;
    UiRequest comparePressed_, compareReleased_;
    UiRequest hidePopupRequest_;
    UiRequest screenSaverRequest_;
    UiRequest panelActivity_;
    UiRequest loadPatchRequest_;
    UiArgument loadPatchBank_, loadPatchNumber_;
    UiRequest seqLoaded_;
    UiRequest saveKeyMapRequest_;
    UiRequest programChangeRequest_;
    UiArgument programChangeBank_, programChangeNumber_;
    UiRequest screenRequest_;
    UiArgument requestedScreen_;
    UiRequest relocalizeRequest_;
    UiRequest assignRequest_;
    UiArgument assignSource_;
    UiRequest progStateRequest_;
    UiArgument progStateButton_;
    UiRequest moreRequest_;
    UiArgument moreButton_;
    UiRequest saveSettingsRequest_;
    UiRequest timbreChangeFinished_;
    UiRequest returnToPreviousRequest_;
    UiRequest panelUpdateRequest_;
};

}  // namespace ui
