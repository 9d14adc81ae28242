/*
 * Holds a normalised value and an offset for each timbre and turns them into display values and
 * text through the range's curve. Edits, increments, controllers, recalls and resets end in
 * storeValue, which clears the offset, and are then announced with markChanged. Patch slots hold
 * display units instead, so a recall converts them with toNormal first. A panel knob also takes
 * pot movements, either as a new value or as an offset on top of the existing one.
 */
#include "elements/Knob.h"

#include <cmath>

#include "elements/ValueFormat.h"

namespace {

bool isTimbre(int timbre) {
    return timbre == TIMBRE_A || timbre == TIMBRE_B;
}

// TIMBRE_BOTH is accepted where a value is written; code that picks one stored entry needs
// isTimbre.
bool isSetTimbre(int timbre) {
    return isTimbre(timbre) || timbre == TIMBRE_BOTH;
}

// Replaces an empty conversion by the identity, so conversion_ can be called without a test.
Conversion orIdentity(Conversion conversion) {
    return conversion ? std::move(conversion) : Conversion(identityConversion);
}

}  // namespace

BaseKnob::BaseKnob(Localizer* localizer, int nameTextId, const KnobRange& range,
                   Conversion conversion)
    : PerTimbreElement(localizer, nameTextId),
      range_(range),
      formatter_(formatPercent),
      conversion_(orIdentity(std::move(conversion))) {
    // toDisplay and toNormal call through this pointer unchecked, so it must not stay null.
    if (range_.curve == nullptr) range_.curve = linearCurve;
}

// Each half excludes only the other timbre, so TIMBRE_BOTH writes both, but so would an unknown
// number. Callers therefore check the timbre first.
void BaseKnob::storeValue(int timbre, float normalised) {
    if (timbre != TIMBRE_B) {
        valueA_ = normalised;
        offsetA_ = 0.0f;
    }
    if (timbre != TIMBRE_A) {
        valueB_ = normalised;
        offsetB_ = 0.0f;
    }
}

void BaseKnob::setTimbreValue(int timbre, float v) {
    if (isSetTimbre(timbre)) storeValue(timbre, v);
    markChanged(timbre);
}

void BaseKnob::incrementTimbre(int timbre, float delta, float current) {
    // A delta of 1 is an eighth of the travel: from current 0.5, delta 2 gives 0.75. The step
    // starts at the caller's current, not at the stored value.
    setTimbreValue(timbre, limitOrLow(current + 0.125f * delta, 0.0f, 1.0f));
}

void BaseKnob::setTimbreMidiValue(int timbre, int value7) {
    setTimbreValue(timbre, static_cast<float>(value7) * MIDI_TO_NORMAL);
}

float BaseKnob::getTimbreValue(int timbre) {
    // The offset is added for both kinds of knob here, while the display value includes it only
    // when addsOffset_ is set. TIMBRE_BOTH reads timbre A.
    return value(timbre) + offset(timbre);
}

// The text lives in a buffer shared by both timbres, so the next call overwrites it.
const char* BaseKnob::timbreValueText(int timbre) {
    formatter_(valueText_, timbreDisplayValue(timbre));
    return valueText_.data();
}

const char* BaseKnob::timbreStoredValueText(int timbre) {
    // The compare value is the one left by the last slot recall; TIMBRE_BOTH has no single one and
    // shows normalised 0.
    const float normalised = isTimbre(timbre) ? compare(timbre).load() : 0.0f;
    formatter_(storedText_, toDisplay(normalised));
    return storedText_.data();
}

bool BaseKnob::isSlotValueValid(int slot, int timbre) {
    if (!isSlotInRange(slot)) return false;
    // Slots hold display units, so they are compared with the range limits directly, without the
    // curve.
    const auto& stored = slotValues_[static_cast<std::size_t>(slot)];
    // Written so that NaN is never inside the range.
    const auto inRange = [this](float s) { return s >= range_.min && s <= range_.max; };
    switch (timbre) {
        case TIMBRE_A:
        case TIMBRE_B:
            return inRange(stored[static_cast<std::size_t>(timbre)]);
        case TIMBRE_BOTH:
            return inRange(stored[0]) && inRange(stored[1]);
        default:
            return true;
    }
}

void BaseKnob::swapTimbres() {
    swapWords(valueA_, valueB_);
    // The offsets move with their values, so each timbre takes over the other's exact sum.
    swapWords(offsetA_, offsetB_);
    markChanged(TIMBRE_BOTH);
}

void BaseKnob::copySlotValue(int fromSlot, int toSlot, int fromTimbre, int toTimbre) {
    if (!isSlotInRange(fromSlot) || !isSlotInRange(toSlot)) return;
    if (!isTimbre(fromTimbre) || !isTimbre(toTimbre)) return;
    // Only stored units move; the live value stays until the slot is recalled.
    slotValues_[static_cast<std::size_t>(toSlot)][static_cast<std::size_t>(toTimbre)] =
        slotValues_[static_cast<std::size_t>(fromSlot)][static_cast<std::size_t>(fromTimbre)];
}

void BaseKnob::recallSlot(int slot, int timbre) {
    if (timbre == TIMBRE_BOTH) {
        recallSlotValue(TIMBRE_A, slot);
        recallSlotValue(TIMBRE_B, slot);
    } else if (isTimbre(timbre)) {
        recallSlotValue(timbre, slot);
    }
}

void BaseKnob::recallSlotValue(int timbre, int slot) {
    if (!isTimbre(timbre) || !isSlotInRange(slot)) return;
    const float units =
        slotValues_[static_cast<std::size_t>(slot)][static_cast<std::size_t>(timbre)];
    // recallUnitValue leaves the compare value alone, so it is set here for timbreStoredValueText.
    compare(timbre) = toNormal(units);
    recallUnitValue(timbre, units);
}

void BaseKnob::recallUnitValue(int timbre, float units) {
    if (!isTimbre(timbre)) return;
    const float normalised = toNormal(units);
    storeValue(timbre, normalised);
    takeover(timbre).rearm(normalised);
    // Recorded before the flag so the engine never sees a recalled value as a panel move.
    markRecalled();
    markChanged(timbre);
}

void BaseKnob::setUnitValue(int timbre, float units) {
    assignUnitValue(timbre, true, units);
}

void BaseKnob::assignUnitValue(int timbre, bool notify, float units) {
    if (isSetTimbre(timbre)) storeValue(timbre, toNormal(units));
    if (notify) markChanged(timbre);
}

PanelKnob::PanelKnob(Localizer* localizer, int nameTextId, const KnobRange& range)
    : BaseKnob(localizer, nameTextId, range, identityConversion), PanelPotState(range) {
    // From here on normalisedValue adds the offset: value 0.5 with offset 0.1 is displayed as 0.6.
    addsOffset_ = true;
}

float PanelKnob::timbreDisplayValue(int timbre) {
    return displayValueOf(timbre);
}

void PanelKnob::resetTimbreToDefault(int /*timbre*/) {}

float PanelKnob::centredPosition(float reading) const {
    return potPosition(reading, range_);
}

float PanelKnob::takeoverPosition(int editTimbre, float position, int knobMode, bool takeoverOn) {
    return takeoverStep(takeover(editTimbre == TIMBRE_A ? TIMBRE_A : TIMBRE_B), range_, position,
                        knobMode, takeoverOn);
}

// Storing v also drops an offset set earlier with SHIFT. The position is recorded separately
// because detent and takeover can make v differ from it.
void PanelKnob::applyPotValue(int editTimbre, float v, float position) {
    if (isSetTimbre(editTimbre)) storeValue(editTimbre, v);
    markChanged(editTimbre);
    if (editTimbre == TIMBRE_A || editTimbre == TIMBRE_BOTH) panelPositionA_ = position;
    if (editTimbre == TIMBRE_B || editTimbre == TIMBRE_BOTH) panelPositionB_ = position;
}

void PanelKnob::applyPotOffset(int editTimbre, float v) {
    // Maps v from 0..1 onto the offset span: with limits -0.5 and 0.5, v = 0.75 gives 0.25. The
    // offset is then limited against each timbre's own value, so the two timbres can end up with
    // different offsets. The values themselves stay.
    const float o = range_.offsetMin + (range_.offsetMax - range_.offsetMin) * v;
    if (editTimbre == TIMBRE_A || editTimbre == TIMBRE_BOTH) {
        offsetA_ = limitedOffset(valueA_, o);
    }
    if (editTimbre == TIMBRE_B || editTimbre == TIMBRE_BOTH) {
        offsetB_ = limitedOffset(valueB_, o);
    }
    markChanged(editTimbre);
}

VirtualKnob::VirtualKnob(Localizer* localizer, int nameTextId, const KnobRange& range,
                         float defaultValue, Conversion conversion)
    : BaseKnob(localizer, nameTextId, range, std::move(conversion)), defaultValue_(defaultValue) {}

float VirtualKnob::timbreDisplayValue(int timbre) {
    return displayValueOf(timbre);
}

void VirtualKnob::resetTimbreToDefault(int timbre) {
    // The default is in patch-file units, whereas setUnitValue expects display units, hence the
    // conversion first.
    setUnitValue(timbre, conversion_(defaultValue_, false));
}
