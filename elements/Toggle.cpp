/*
 * Keeps an on/off state and a float for two timbres, plus stored states per slot. Incoming floats,
 * increments and MIDI values meet in setTimbreValue, which signals a timbre only when its state
 * flips; recalls and direct sets go through changeState. State and float are written before the
 * signal, so whoever reacts to it finds the new values.
 */
#include "elements/Toggle.h"

#include <cmath>

namespace {

// TIMBRE_BOTH fails this test. Without it, state() and floatValue() would fall back to timbre A,
// and the slot arrays could be indexed out of range.
bool isTimbre(int timbre) {
    return timbre == TIMBRE_A || timbre == TIMBRE_B;
}

// On from 0.5 up; NaN counts as on.
std::uint8_t stateOf(float v) {
    return !(v < 0.5f) ? 1 : 0;
}

}  // namespace

void BaseToggle::changeState(int timbre, std::uint8_t newState) {
    // An unchanged state also leaves the float alone: 0.7 stays 0.7 when state 1 is set again.
    if (newState == state(timbre)) return;
    state(timbre) = newState;
    floatValue(timbre) = static_cast<float>(newState);
    signalTimbre(timbre);
}

void BaseToggle::setTimbreValue(int timbre, float v) {
    if (isTimbre(timbre)) {
        // The float is kept even without a flip: going from 0.3 to 0.4 stores 0.4 and signals
        // nothing.
        floatValue(timbre) = v;
        const std::uint8_t s = stateOf(v);
        if (s != state(timbre)) {
            state(timbre) = s;
            signalTimbre(timbre);
        }
    } else if (timbre == TIMBRE_BOTH) {
        floatA_ = v;
        floatB_ = v;
        const std::uint8_t s = stateOf(v);
        for (int t : {TIMBRE_A, TIMBRE_B}) {
            if (s != state(t)) {
                state(t) = s;
                signalTimbre(t);
            }
        }
    }
}

void BaseToggle::incrementTimbre(int timbre, float delta, float current) {
    // Doubling lets a delta of 0.25 switch on from 0, since 0.5 already counts as on.
    setTimbreValue(timbre, limitOrLow(current + 2.0f * delta, 0.0f, 1.0f));
}

void BaseToggle::setTimbreMidiValue(int timbre, int value7) {
    setTimbreValue(timbre, static_cast<float>(value7) * MIDI_TO_NORMAL);
}

float BaseToggle::getTimbreValue(int timbre) {
    return floatValue(timbre);
}

const char* BaseToggle::stateText(unsigned s) const {
    return text(s != 0 ? onTextId_ : offTextId_);
}

const char* BaseToggle::timbreValueText(int timbre) {
    return stateText(isTimbre(timbre) ? state(timbre).load() : 0u);
}

const char* BaseToggle::timbreStoredValueText(int timbre) {
    if (!isTimbre(timbre)) return stateText(0);
    // The compare states change on a recall, not on an edit, so this text keeps showing the
    // recalled value.
    return stateText(timbre == TIMBRE_B ? compareStateB_ : compareStateA_);
}

bool BaseToggle::isSlotValueValid(int slot, int /*timbre*/) {
    return isSlotInRange(slot);
}

void BaseToggle::swapTimbres() {
    // With differing states the floats are rebuilt from them: A 0.7 and B 0.2 become A 0 and B 1.
    if (stateA_ == stateB_) return;
    const std::uint8_t oldA = stateA_;
    const std::uint8_t oldB = stateB_;
    stateA_ = oldB;
    floatA_ = static_cast<float>(oldB);
    signalTimbre(TIMBRE_A);
    stateB_ = oldA;
    floatB_ = static_cast<float>(oldA);
    signalTimbre(TIMBRE_B);
}

void BaseToggle::copySlotValue(int fromSlot, int toSlot, int fromTimbre, int toTimbre) {
    if (!isSlotInRange(fromSlot) || !isSlotInRange(toSlot)) return;
    if (!isTimbre(fromTimbre) || !isTimbre(toTimbre)) return;
    slotValues_[static_cast<std::size_t>(toSlot)][static_cast<std::size_t>(toTimbre)] =
        slotValues_[static_cast<std::size_t>(fromSlot)][static_cast<std::size_t>(fromTimbre)];
}

void BaseToggle::recallSlot(int slot, int timbre) {
    if (!isSlotInRange(slot)) return;
    const auto recallOne = [this, slot](int t) {
        const std::uint8_t s =
            slotValues_[static_cast<std::size_t>(slot)][static_cast<std::size_t>(t)];
        (t == TIMBRE_B ? compareStateB_ : compareStateA_) = s;
        // Runs even if the recalled state equals the current one, where changeState returns early,
        // and precedes any signal.
        markRecalled();
        changeState(t, s);
    };
    if (isTimbre(timbre)) {
        recallOne(timbre);
    } else if (timbre == TIMBRE_BOTH) {
        recallOne(TIMBRE_A);
        recallOne(TIMBRE_B);
    }
}

void BaseToggle::setTimbreState(int timbre, unsigned newState) {
    // Pass 0 or 1: the cast keeps the low eight bits, and changeState copies them into state and
    // float as they are.
    const auto s = static_cast<std::uint8_t>(newState);
    if (isTimbre(timbre)) {
        changeState(timbre, s);
    } else if (timbre == TIMBRE_BOTH) {
        changeState(TIMBRE_A, s);
        changeState(TIMBRE_B, s);
    }
}
