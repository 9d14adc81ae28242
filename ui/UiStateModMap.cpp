/*
 * Implements the modes of the modulation map screen: normal editing, clearing slots, copying in
 * two steps and quick assignment of one field. The handlers act on data held by the screen, then
 * switch mode; the slots of a copy are kept there too, so they outlive the state that chose them.
 * Such fields must be written before changeState, because the next state's enter runs inside that
 * call and reads them. Changing to Normal from Normal is deliberate use: it restores the LEDs and
 * runs enter again.
 */
#include "ui/UiStateModMap.h"

#include "elements/PanelState.h"
#include "ui/PylonUiMain.h"

namespace ui {
namespace {

constexpr int CONFIRM_INIT_MOD_MAP = 42;

using Mode = ProgModMapMode;

// Without a main UI the press counts as slot 0.
int pressedButton(UiScreenProgModMap& s) {
    return s.uiMain() != nullptr ? s.uiMain()->requests_.progStepPressIndex_.get() : 0;
}

}  // namespace

void UiStateModMapBase::onModMapButton() {
    screen_->reenter();
}

// --- Normal ---

void UiStateModMapNormal::enter() {
    screen_->showSlotLights(*this);
}

void UiStateModMapNormal::onProgStepPress() {
    screen_->selectSlot(pressedButton(*screen_));
    screen_->changeState(Mode::Normal);
}

void UiStateModMapNormal::onTimbreChangeFinished() {
    screen_->changeState(Mode::Normal);
}

void UiStateModMapNormal::onCopyPress() {
    // A snapshot, so the source stays fixed if the current slot changes later.
    screen_->copySourceSlot_ = screen_->currentSlot_.load();
    screen_->changeState(Mode::CopySelectingDest);
}

void UiStateModMapNormal::onEnterRelease() {
    switch (screen_->focusedField()) {
        case UiScreenProgModMap::SOURCE:
            screen_->changeState(Mode::QuickAssignSource);
            break;
        case UiScreenProgModMap::CONTROLLER:
            screen_->changeState(Mode::QuickAssignController);
            break;
        case UiScreenProgModMap::DESTINATION:
            screen_->changeState(Mode::QuickAssignDestination);
            break;
        // With another field focused, the release does nothing.
        default:
            break;
    }
}

void UiStateModMapNormal::onInitRelease() {
    screen_->initCurrentSlot();
    screen_->changeState(Mode::Normal);
}

// --- Init ---

void UiStateModMapInitHeldDown::onInitRelease() {
    screen_->initCurrentSlot();
    screen_->changeState(Mode::Normal);
}

// Pressing this button while init is held widens the action from one slot to the whole map; the
// release is then handled by the next state.
void UiStateModMapInitHeldDown::onModMapButton() {
    screen_->changeState(Mode::InitingEntireModMap);
}

void UiStateModMapInitingEntireModMap::onInitRelease() {
    // Nothing is cleared here; the release just opens the confirmation screen.
    if (PylonUiMain* ui = screen_->uiMain()) ui->showScreen(CONFIRM_INIT_MOD_MAP);
    screen_->changeState(Mode::Normal);
}

// Ends the mode without clearing a slot.
void UiStateModMapInitingElsewhere::onInitRelease() {
    screen_->changeState(Mode::Normal);
}

// --- Copy ---

void UiStateModMapCopySelectingDest::enter() {
    // -1 means no destination has been chosen yet.
    screen_->showCopyLights(*this, screen_->copySourceSlot_, -1);
}

void UiStateModMapCopySelectingDest::exit() {
    // The level is not among the saved LED modes, so it is reset here, also on the way to the
    // confirm step.
    if (PanelState* p = screen_->panelStateOf()) p->copyButton.ledLevel_ = 0;
}

void UiStateModMapCopySelectingDest::onProgStepPress() {
    screen_->copyDestSlot_ = pressedButton(*screen_);
    screen_->changeState(Mode::CopyWaitingForConfirm);
}

void UiStateModMapCopySelectingDest::onTimbreChangeFinished() {
    screen_->changeState(Mode::Normal);
}

void UiStateModMapCopySelectingDest::onInitRelease() {
    screen_->initCurrentSlot();
    screen_->changeState(Mode::Normal);
}

void UiStateModMapCopyWaitingForConfirm::enter() {
    screen_->showCopyLights(*this, screen_->copySourceSlot_, screen_->copyDestSlot_);
}

// The shown timbre's slot goes onto the chosen slot: in linked edit onto both timbres, the
// source slot made equal first.
void UiStateModMapCopyWaitingForConfirm::onEnterRelease() {
    UiScreenProgModMap& s = *screen_;
    PanelState* p = s.panelStateOf();
    const int from = s.copySourceSlot_;
    const int to = s.copyDestSlot_;
    const int t = s.displayTimbre();
    if (p != nullptr && (t == 0 || t == 1)) {
        // Example for linked edit with t = 0, from = 3 and to = 7: A3 goes to B3, then A3 to A7
        // and B3 to B7. The first copy must come first, or B7 would receive B's old slot.
        if (s.linked()) {
            p->copyModMapSlot(t, 1 - t, from, from);
            p->copyModMapSlot(TIMBRE_A, TIMBRE_A, from, to);
            p->copyModMapSlot(TIMBRE_B, TIMBRE_B, from, to);
        } else {
            p->copyModMapSlot(t, t, from, to);
        }
    }
    s.selectSlot(to);
    s.changeState(Mode::Normal);
}

// --- Quick assign ---

void UiStateModMapQuickAssign::enter() {
    screen_->showSlotLights(*this);
    screen_->setQuickAssignLook(field_, true);
    if (field_ == UiScreenProgModMap::DESTINATION) screen_->startDestinationPick();
}

void UiStateModMapQuickAssign::exit() {
    // Undoes enter in reverse order; the destination pick was started for that field alone, so it
    // is ended under the same condition.
    if (field_ == UiScreenProgModMap::DESTINATION) screen_->endDestinationPick();
    screen_->setQuickAssignLook(field_, false);
}

void UiStateModMapQuickAssign::update() {
    screen_->blink(field_);
}

void UiStateModMapQuickAssign::onProgStepPress() {
    screen_->selectSlot(pressedButton(*screen_));
    screen_->changeState(Mode::Normal);
}

void UiStateModMapQuickAssign::onTimbreChangeFinished() {
    screen_->changeState(Mode::Normal);
}

void UiStateModMapQuickAssign::onEnterRelease() {
    screen_->changeState(Mode::Normal);
}

void UiStateModMapQuickAssign::onInitRelease() {
    screen_->initCurrentSlot();
    screen_->changeState(Mode::Normal);
}

void UiStateModMapQuickAssign::onFieldDefocused() {
    screen_->changeState(Mode::Normal);
}

// Offers are ignored while a destination is being picked. The flag passed on is true for the
// controller and false for the source. The mode stays active, so a later offer is assigned too,
// until another event ends it.
void UiStateModMapQuickAssign::onSourceOffered(int source) {
    if (field_ == UiScreenProgModMap::DESTINATION) return;
    screen_->assignSource(field_ == UiScreenProgModMap::CONTROLLER, source);
}

}  // namespace ui
