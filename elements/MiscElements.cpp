/*
 * Implements global elements that signal a change to their users. The discrete range keeps an
 * integer and a 0..1 position in step: setValue and increment derive the integer from the
 * position, setIntValue the position from the integer. The endless knob adds up movement, the bit
 * vector recalls whole words from slots, and the sensor passes on readings. Recalls call
 * markRecalled before any change is signalled.
 */
#include "elements/MiscElements.h"

#include <algorithm>
#include <cmath>

#include "elements/ValueFormat.h"

// The value starts at min, which matches position 0; the default is applied only by
// resetToDefault.
GlobalVirtualDiscreteRange::GlobalVirtualDiscreteRange(Localizer* localizer, int nameTextId,
                                                       int min, int max, int defaultValue)
    : GlobalElement(localizer, nameTextId),
      defaultValue_(defaultValue),
      value_(min),
      min_(min),
      max_(max),
      formatter_(formatInt) {}

// min may be larger than max for a reversed range, and std::clamp is undefined when its bounds are
// in the wrong order.
int GlobalVirtualDiscreteRange::limit(int n) const {
    return std::clamp(n, std::min(min_, max_), std::max(min_, max_));
}

void GlobalVirtualDiscreteRange::takePosition() {
    const float lo = static_cast<float>(std::min(min_, max_));
    const float hi = static_cast<float>(std::max(min_, max_));
    // With min 2 and max 10, position 0.3 gives 4.4 and so the value 4. The position keeps its
    // fraction, so small turns add up until the integer changes.
    const float x = static_cast<float>(min_) + span() * position_;
    // Limited before the conversion: positions beyond 0..1 (or NaN) stay inside the range.
    const float limited = std::isnan(x) ? static_cast<float>(min_) : std::clamp(x, lo, hi);
    const int n = limit(static_cast<int>(std::lroundf(limited)));
    if (n != value_) {
        value_ = n;
        signalChange();
    }
}

void GlobalVirtualDiscreteRange::setValue(float v) {
    position_ = v;
    takePosition();
}

void GlobalVirtualDiscreteRange::increment(float delta) {
    if (span() != 0.0f) {
        // Dividing by the span makes a delta of 0.25 worth one integer at step 1, whatever the
        // range. On a reversed range the negative span still lets a positive delta raise the
        // number.
        position_ = limitOrLow(position_ + delta / span() * 4.0f * step_, 0.0f, 1.0f);
    }
    takePosition();
}

void GlobalVirtualDiscreteRange::applyMidiValue(int value7) {
    setValue(static_cast<float>(value7) * MIDI_TO_NORMAL);
}

void GlobalVirtualDiscreteRange::setIntValue(int n) {
    n = limit(n);
    // Returning here keeps the fraction of a position that already stands for n. Otherwise it is
    // recalculated: 5 in 2..10 gives 0.375.
    if (n == value_) return;
    value_ = n;
    position_ = span() != 0.0f ? (static_cast<float>(n) - static_cast<float>(min_)) / span() : 0.0f;
    signalChange();
}

const char* GlobalVirtualDiscreteRange::valueText() {
    formatter_(value_, valueText_);
    return valueText_.data();
}

void GlobalVirtualDiscreteRange::copySlotValue(int fromSlot, int toSlot) {
    if (!isSlotInRange(fromSlot) || !isSlotInRange(toSlot)) return;
    slotValues_[static_cast<std::size_t>(toSlot)] = slotValues_[static_cast<std::size_t>(fromSlot)];
}

void GlobalVirtualDiscreteRange::recallSlot(int slot) {
    if (!isSlotInRange(slot)) return;
    // Marked even when the stored value equals the current one, in which case setIntValue signals
    // nothing.
    markRecalled();
    setIntValue(slotValues_[static_cast<std::size_t>(slot)]);
}

void GlobalVirtualEndlessKnob::increment(float delta) {
    value_ += 4.0f * delta * step_;
    // Signals once a whole unit has gathered in either direction: at step 1 two deltas of 0.125
    // reach 1.0. Until the reader clears the sum, further turns beyond the limit signal again.
    if (value_ >= 1.0f || value_ <= -1.0f) signalChange();
}

void GlobalVirtualBitVector::copySlotValue(int fromSlot, int toSlot) {
    if (!isSlotInRange(fromSlot) || !isSlotInRange(toSlot)) return;
    slotValues_[static_cast<std::size_t>(toSlot)] = slotValues_[static_cast<std::size_t>(fromSlot)];
}

void GlobalVirtualBitVector::recallSlot(int slot) {
    if (!isSlotInRange(slot)) return;
    const std::uint64_t stored = slotValues_[static_cast<std::size_t>(slot)];
    markRecalled();
    if (stored != bits_) {
        bits_ = stored;
        signalChange();
    }
}

// Both fallbacks let valueText call its formatter and conversion untested; calling an empty
// std::function would throw.
GlobalPanelSensor::GlobalPanelSensor(Localizer* localizer, int nameTextId, ValueFormatter formatter,
                                     std::function<float(float)> displayConversion)
    : GlobalElement(localizer, nameTextId),
      formatter_(formatter != nullptr ? formatter : formatPercent),
      displayConversion_(displayConversion
                             ? std::move(displayConversion)
                             : std::function<float(float)>([](float v) { return v; })) {}

// Signals on every reading, even an equal one. The raw value is kept and converted only when read
// or shown.
void GlobalPanelSensor::setValue(float v) {
    value_ = v;
    signalChange();
}

const char* GlobalPanelSensor::valueText() {
    formatter_(valueText_, displayConversion_(value_));
    return valueText_.data();
}
