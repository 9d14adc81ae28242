/*
 * Keeps one normalised value per global knob and maps it to display units through the range's
 * curve when text is asked for. Increments, MIDI and absolute pot readings go through setValue,
 * which drops the offset; a pot offset is kept beside the value and added on reading. Slots hold
 * display units, so recallSlot converts them back before setting the value and the compare value.
 * Changes are signalled once value and offset are both stored.
 */
#include "elements/GlobalKnob.h"

#include "elements/ValueFormat.h"

GlobalBaseKnob::GlobalBaseKnob(Localizer* localizer, int nameTextId, const KnobRange& range,
                               Conversion conversion)
    : GlobalElement(localizer, nameTextId),
      range_(range),
      formatter_(formatPercent),
      conversion_(conversion ? std::move(conversion) : Conversion(identityConversion)) {
    // toDisplay and toNormal call the curve without a check, so it must never stay null.
    if (range_.curve == nullptr) range_.curve = linearCurve;
}

void GlobalBaseKnob::setValue(float v) {
    value_ = v;
    offset_ = 0.0f;
    signalChange();
}

void GlobalBaseKnob::increment(float delta) {
    // Starts from the value without its offset. With step_ 1, a delta of 1 moves an eighth of the
    // travel: 0.5 becomes 0.625, and 0.95 stops at 1.
    setValue(limitOrLow(value_ + 0.125f * delta * step_, 0.0f, 1.0f));
}

void GlobalBaseKnob::applyMidiValue(int value7) {
    setValue(static_cast<float>(value7) * MIDI_TO_NORMAL);
}

const char* GlobalBaseKnob::valueText() {
    // The returned pointer refers to a member buffer that the next call overwrites.
    // storedValueText has its own buffer, so both texts can be held together.
    formatter_(valueText_, displayValue());
    return valueText_.data();
}

const char* GlobalBaseKnob::storedValueText() {
    formatter_(storedText_, toDisplay(compare_));
    return storedText_.data();
}

void GlobalBaseKnob::copySlotValue(int fromSlot, int toSlot) {
    if (!isSlotInRange(fromSlot) || !isSlotInRange(toSlot)) return;
    slotValues_[static_cast<std::size_t>(toSlot)] = slotValues_[static_cast<std::size_t>(fromSlot)];
}

void GlobalBaseKnob::recallSlot(int slot) {
    if (!isSlotInRange(slot)) return;
    const float normalised = toNormal(slotValues_[static_cast<std::size_t>(slot)]);
    compare_ = normalised;
    value_ = normalised;
    offset_ = 0.0f;
    takeover_.rearm(normalised);
    markRecalled();
    signalChange();
}

bool GlobalBaseKnob::isSlotValueValid(int slot) {
    if (!isSlotInRange(slot)) return false;
    const float stored = slotValues_[static_cast<std::size_t>(slot)];
    // Both bounds are inclusive, and a NaN fails the comparisons and counts as invalid.
    return stored >= range_.min && stored <= range_.max;
}

GlobalPanelKnob::GlobalPanelKnob(Localizer* localizer, int nameTextId, const KnobRange& range)
    : GlobalBaseKnob(localizer, nameTextId, range, identityConversion), PanelPotState(range) {}

float GlobalPanelKnob::centredPosition(float reading) const {
    return potPosition(reading, range_);
}

float GlobalPanelKnob::takeoverPosition(float position, int knobMode, bool takeoverOn) {
    return takeoverStep(takeover_, range_, position, knobMode, takeoverOn);
}

void GlobalPanelKnob::applyPotValue(float v, float position) {
    setValue(v);
    panelPosition_ = position;
}

void GlobalPanelKnob::applyPotOffset(float v) {
    // Maps v from 0..1 onto the offset range: with -0.1..0.1, 0.75 gives 0.05. value_ stays
    // untouched, so a zero offset brings back the original value.
    const float o = range_.offsetMin + (range_.offsetMax - range_.offsetMin) * v;
    offset_ = limitedOffset(value_, o);
    signalChange();
}

GlobalVirtualKnob::GlobalVirtualKnob(Localizer* localizer, int nameTextId, const KnobRange& range,
                                     float defaultValue, Conversion conversion)
    : GlobalBaseKnob(localizer, nameTextId, range, std::move(conversion)),
      defaultValue_(defaultValue) {}

void GlobalVirtualKnob::resetToDefault() {
    setUnitValue(conversion_(defaultValue_, false));
}

void GlobalBaseKnob::setUnitValue(float units) {
    value_ = toNormal(units);
    offset_ = 0.0f;
    signalChange();
}
