/*
 * Turns operations that name no timbre into operations on a chosen one: reads go to the timbre on
 * display, writes to the edit timbre, which is both under linked edit. Subclasses supply the
 * per-timbre operations that do the work. A change travels as a flag set with release order,
 * followed by the panel state's callback. Two helpers at the end map normalised values to
 * positions and limits, with a fixed answer for NaN.
 */
#include "elements/BaseElement.h"

#include <cmath>

#include "elements/PanelState.h"
#include "ui/text/Localizer.h"

NamedElement::NamedElement(Localizer* localizer, int nameTextId)
    : localizer_(localizer != nullptr ? localizer : &::localizer()), nameTextId_(nameTextId) {}

const char* NamedElement::text(int textId) const {
    if (textId < 0) return "";
    return localizer_->lookup(static_cast<unsigned>(textId));
}

const char* NamedElement::displayName() const {
    // Id 0 means no name here only; text() itself looks 0 up like other ids.
    return nameTextId_ == 0 ? "" : text(nameTextId_);
}

void BaseElement::notify() {
    // panelState_ stays null until the panel state takes the element over, so changes made before
    // that set flags but call nobody.
    if (panelState_ != nullptr && panelState_->changedElementCallback_) {
        panelState_->changedElementCallback_(this);
    }
}

int PerTimbreElement::displayTimbre() const {
    return panelState_ != nullptr && panelState_->displayTimbre_ == TIMBRE_B ? TIMBRE_B : TIMBRE_A;
}

int PerTimbreElement::editTimbre() const {
    if (panelState_ != nullptr && panelState_->linkedEdit_) return TIMBRE_BOTH;
    return displayTimbre();
}

void PerTimbreElement::setValue(float v) {
    setTimbreValue(editTimbre(), v);
}

void PerTimbreElement::increment(float delta) {
    // Under linked edit both timbres are stepped, yet the current value handed over is the
    // displayed timbre's.
    incrementTimbre(editTimbre(), delta, getTimbreValue(displayTimbre()));
}

void PerTimbreElement::setMidiValue(int value7, bool toA, bool toB) {
    // With neither flag set the edit timbre stands.
    int timbre = editTimbre();
    if (toA && toB) {
        timbre = TIMBRE_BOTH;
    } else if (toA) {
        timbre = TIMBRE_A;
    } else if (toB) {
        timbre = TIMBRE_B;
    }
    setTimbreMidiValue(timbre, value7);
}

float PerTimbreElement::getValue() {
    return getTimbreValue(displayTimbre());
}
const char* PerTimbreElement::valueText() {
    return timbreValueText(displayTimbre());
}
const char* PerTimbreElement::storedValueText() {
    return timbreStoredValueText(displayTimbre());
}
void PerTimbreElement::resetToDefault() {
    resetTimbreToDefault(editTimbre());
}

void PerTimbreElement::markChanged(int timbre) {
    switch (timbre) {
        case TIMBRE_NONE:
            changedA_.store(0, std::memory_order_release);
            changedB_.store(0, std::memory_order_release);
            return;
        case TIMBRE_A:
        case TIMBRE_B:
            signalTimbre(timbre);
            return;
        case TIMBRE_BOTH:
            // Both flags are up before the single callback, so a listener that asks
            // changedTimbres() can see both.
            changedA_.store(1, std::memory_order_release);
            changedB_.store(1, std::memory_order_release);
            notify();
            return;
        default:
            return;
    }
}

void PerTimbreElement::signalTimbre(int timbre) {
    (timbre == TIMBRE_A ? changedA_ : changedB_).store(1, std::memory_order_release);
    notify();
}

void GlobalElement::setMidiValue(int value7, bool /*toA*/, bool /*toB*/) {
    applyMidiValue(value7);
}

int positionIndex(float v, int count) {
    if (count <= 0) return 0;
    const float last = static_cast<float>(count - 1);
    // Each position gets an equal share of 0..1: with count 4, 0.74 gives 2.96 and position 2,
    // while 1.0 gives 4, above last, and position 3.
    const float x = v * static_cast<float>(count);
    if (x < 0.0f) return 0;
    if (!(x <= last)) return count - 1;  // also NaN
    return static_cast<int>(x);
}

float limitOrLow(float v, float lo, float hi) {
    if (std::isnan(v) || v < lo) return lo;
    return v > hi ? hi : v;
}
