#include "elements/PanelState.h"

#include "ui/text/Localizer.h"

namespace {

PanelState* currentPanelState = nullptr;

// Text ids of the two elements built here.
constexpr int KNOB_MODE_NAME = 1052;
constexpr int KNOB_MODE_POSITIONS[] = {1053, 1054, 1055};
constexpr int SHIFT_NAME = 315;
constexpr int OFF_TEXT = 26;
constexpr int ON_TEXT = 25;

}  // namespace

PanelStateRegistration::PanelStateRegistration(PanelState* self) : self_(self) {
    currentPanelState = self;
}

PanelStateRegistration::~PanelStateRegistration() {
    if (currentPanelState == self_) currentPanelState = nullptr;
}

PanelState* PanelState::current() {
    return currentPanelState;
}

PanelState::PanelState()
    : PanelStateRegistration(this),
      localizer_(&localizer()),
      changedElementCallback_([](BaseElement*) {}),
      knobMode(localizer_, KNOB_MODE_NAME, 3, 0),
      shiftButton(localizer_, SHIFT_NAME, OFF_TEXT, ON_TEXT) {
    for (std::size_t i = 0; i < knobMode.valueTextIds_.size(); ++i) {
        knobMode.valueTextIds_[i] = KNOB_MODE_POSITIONS[i];
    }
}

PanelState::~PanelState() = default;
