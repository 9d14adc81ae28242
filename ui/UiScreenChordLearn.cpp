#include "ui/UiScreenChordLearn.h"

#include "elements/PanelState.h"
#include "engine/PylonSoundengine.h"

namespace ui {

UiScreenChordLearn::UiScreenChordLearn(const ui_screen_construction_args_t& args)
    : UiScreenBase(args) {
    setState(ChordLearnState::StageNotes, std::make_unique<UiStateChordLearnStageNotes>(this));
    setState(ChordLearnState::AssignKey, std::make_unique<UiStateChordLearnAssignKey>(this));
    if (engine_ != nullptr) {
        engine_->callbacks_.chordKeyPressCallback_ = [this](bool on) { onChordKeyPress(on); };
    }
}

UiScreenChordLearn::~UiScreenChordLearn() = default;

void UiScreenChordLearn::leaveState() {
    UiStateChordLearnBase* state = currentState();
    state->exit();
    state->restoreLedModes();
}

void UiScreenChordLearn::onShow() {
    // The engine's parameter pass starts learning on this change.
    if (panelState_ != nullptr) {
        GlobalPanelToggle& trigger = panelState_->chordLearnButton;
        trigger.changed_.store(1, std::memory_order_release);
        panelState_->changedElementCallback_(&trigger);
    }
    leaveState();
    current_ = static_cast<std::size_t>(ChordLearnState::StageNotes);
    currentState()->enter();
    refreshSoftButtons();
}

void UiScreenChordLearn::onHide() {
    leaveState();
}

}  // namespace ui
