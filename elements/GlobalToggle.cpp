/*
 * Holds each global switch as a state byte plus a float, and signals only when the byte changes.
 * Values and MIDI are thresholded into a state, while recalls and direct state changes write the
 * float from the state. The latching button replaces setState with press and release handling
 * timed on the panel's period counter.
 */
#include "elements/GlobalToggle.h"

#include "elements/PanelState.h"

void GlobalBaseToggle::changeState(std::uint8_t newState) {
    if (newState == state_) return;
    state_ = newState;
    signalChange();
}

void GlobalBaseToggle::setValue(float v) {
    float_ = v;
    changeState(!(v < 0.5f) ? 1 : 0);  // NaN counts as on
}

void GlobalBaseToggle::increment(float delta) {
    // The float keeps small turns that do not yet switch: from 0, two deltas of 0.125 reach 0.5
    // and turn it on.
    setValue(limitOrLow(float_ + 2.0f * delta, 0.0f, 1.0f));
}

void GlobalBaseToggle::applyMidiValue(int value7) {
    // 63 gives about 0.496 and stays off; 64 gives about 0.504 and switches on.
    setValue(static_cast<float>(value7) * MIDI_TO_NORMAL);
}

const char* GlobalBaseToggle::valueText() {
    return text(state_ != 0 ? onTextId_ : offTextId_);
}

const char* GlobalBaseToggle::storedValueText() {
    return text(compareState_ != 0 ? onTextId_ : offTextId_);
}

void GlobalBaseToggle::copySlotValue(int fromSlot, int toSlot) {
    if (!isSlotInRange(fromSlot) || !isSlotInRange(toSlot)) return;
    slotValues_[static_cast<std::size_t>(toSlot)] = slotValues_[static_cast<std::size_t>(fromSlot)];
}

void GlobalBaseToggle::recallSlot(int slot) {
    if (!isSlotInRange(slot)) return;
    const std::uint8_t stored = slotValues_[static_cast<std::size_t>(slot)];
    compareState_ = stored;
    markRecalled();
    // A virtual call: on GlobalLatchingPanelToggle the stored byte is handled as a press or a
    // release.
    setState(stored);
}

void GlobalBaseToggle::setState(unsigned newState) {
    changeState(static_cast<std::uint8_t>(newState));
    float_ = static_cast<float>(newState);
}

void GlobalVirtualToggle::turnOn() {
    changeState(1);
    float_ = 1.0f;
}

void GlobalVirtualToggle::turnOff() {
    changeState(0);
    float_ = 0.0f;
}

std::int32_t GlobalLatchingPanelToggle::periodCount() const {
    // Without a panel state the time stands at 0, so every hold measures as zero periods and
    // counts as short.
    return panelState_ != nullptr ? panelState_->periodCount_.load() : 0;
}

void GlobalLatchingPanelToggle::setState(unsigned pressed) {
    if (pressed != 0) {
        if (latched_ != 0) {
            // A press on a latched button changes nothing yet; the release that follows switches
            // it off.
            unlatchPending_ = 1;
            return;
        }
        pressTick_ = periodCount();
        changeState(1);
        float_ = 1.0f;
        return;
    }
    if (unlatchPending_ != 0) {
        latched_ = 0;
        unlatchPending_ = 0;
        changeState(0);
        float_ = 0.0f;
        return;
    }
    // Wrap-safe signed difference of the 32-bit period counter.
    const auto held = static_cast<std::int32_t>(static_cast<std::uint32_t>(periodCount()) -
                                                static_cast<std::uint32_t>(pressTick_));
    // A release without a press (button already off) must not latch an off button.
    if (held <= SHIFT_LATCH_PERIODS && state_ != 0) {
        // The state stays on after the release. A hold of 500 periods still latches, while 501
        // falls through and switches off.
        latched_ = 1;
        return;
    }
    changeState(0);
    float_ = 0.0f;
}
