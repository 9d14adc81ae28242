// The two states of the chord-learn screen: staging played keys and handing them to a key.
#include "elements/PanelState.h"
#include "ui/PylonUiMain.h"
#include "ui/UiScreenChordLearn.h"

namespace ui {
namespace {

constexpr int STAGE_HEADER = 1007;
constexpr int ASSIGN_TITLE = 1008;
constexpr int ASSIGN_LINE_1 = 1009;
constexpr int ASSIGN_LINE_2 = 1010;
constexpr std::int32_t LED_BLINKING = 4;
constexpr std::int32_t LED_STEADY = 2;

}  // namespace

// setLedMode remembers the button's old mode, and changeState restores it after exit, so exit need
// not touch the LED.
void UiStateChordLearnStageNotes::enter() {
    UiScreenChordLearn& s = *screen_;
    if (PanelState* panel = s.panelStateOf()) {
        panel->chordFlag1.turnOn();  // learning: announced only when it was off
        setLedMode(panel->chordLearnButton, LED_BLINKING);
    }
    // Button 0 and 2 may still be hidden from the assign state, so they are shown again here.
    for (int i : {0, 2, 3}) s.setSoftButtonHidden(i, false);
    s.showStagingView(true);
}

void UiStateChordLearnStageNotes::exit() {
    if (PanelState* panel = screen_->panelStateOf()) panel->chordFlag1.turnOff();
}

void UiStateChordLearnStageNotes::update() {
    screen_->showStagedNotes();
}

void UiStateChordLearnStageNotes::redraw() {
    screen_->setHeaderText(screen_->text(STAGE_HEADER));
}

void UiStateChordLearnStageNotes::confirm() {
    UiScreenChordLearn& s = *screen_;
    PanelState* panel = s.panelStateOf();
    // With the chord key button on, the chord goes to a key and needs the second state; otherwise
    // it is taken at once and the screen closes.
    if (panel != nullptr && panel->chordKeyButton.state_ != 0) {
        s.changeState(ChordLearnState::AssignKey);
        return;
    }
    if (panel != nullptr) s.trigger(panel->chordFlag3);  // the staged keys become the chord
    s.showHomePage();
}

void UiStateChordLearnStageNotes::onSoftButton2Press() {
    if (PanelState* panel = screen_->panelStateOf()) screen_->trigger(panel->chordFlag2);
}

void UiStateChordLearnStageNotes::onSoftButton3Press() {
    screen_->showHomePage();
}

void UiStateChordLearnAssignKey::enter() {
    UiScreenChordLearn& s = *screen_;
    // Cleared before the trigger below: an answer left from an earlier round would make update
    // finish or go back at once, and clearing later could lose a new one.
    s.keyAccepted_.store(0, std::memory_order_release);
    s.keyReleased_.store(0, std::memory_order_release);
    if (PanelState* panel = s.panelStateOf()) {
        s.trigger(panel->chordFlag4);  // the next key takes the chord
        panel->chordLearnButton.ledLevel_ = 127;
        setLedMode(panel->chordLearnButton, LED_STEADY);
    }
    s.setSoftButtonHidden(0, true);
    s.setSoftButtonHidden(2, true);
    s.setSoftButtonHidden(3, false);
    s.showStagingView(false);
}

// The LED level is reset by hand because restoreLedModes covers modes, not levels.
void UiStateChordLearnAssignKey::exit() {
    if (PanelState* panel = screen_->panelStateOf()) {
        screen_->trigger(panel->chordFlag5);
        panel->chordLearnButton.ledLevel_ = 0;
    }
}

void UiStateChordLearnAssignKey::update() {
    UiScreenChordLearn& s = *screen_;
    // exchange reads and clears in one step, so one report from another thread acts once.
    // Acceptance is tested first; if both flags are set, the screen goes home and the release flag
    // waits until the next enter clears it.
    if (s.keyAccepted_.exchange(0, std::memory_order_acq_rel) != 0) {
        s.showHomePage();
        if (PylonUiMain* ui = s.uiMain()) ui->saveKeyMap();
        return;
    }
    // A release without an accepted key leads back to staging.
    if (s.keyReleased_.exchange(0, std::memory_order_acq_rel) != 0) {
        s.changeState(ChordLearnState::StageNotes);
    }
}

void UiStateChordLearnAssignKey::redraw() {
    UiScreenChordLearn& s = *screen_;
    s.setAssignTexts(s.text(ASSIGN_TITLE), s.text(ASSIGN_LINE_1), s.text(ASSIGN_LINE_2));
}

void UiStateChordLearnAssignKey::onSoftButton3Press() {
    screen_->showHomePage();
}

void UiStateChordLearnAssignKey::onBack() {
    screen_->changeState(ChordLearnState::StageNotes);
}

}  // namespace ui
