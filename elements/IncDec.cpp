/*
 * Implements selectors that choose one of count_ entries, once per timbre and once for the whole
 * instrument. Each keeps a fine position beside a whole index: turning and MIDI set the position
 * and derive the index from it, while swaps, global recalls and setIndex derive the position from
 * the index. A signal goes out only when the index changes. Stored and compared values are
 * indices, and their texts come from a list sized to the count.
 */
#include "elements/IncDec.h"

#include <algorithm>

namespace {

// False for TIMBRE_BOTH too, so callers can use an accepted timbre as an array subscript.
bool isTimbre(int timbre) {
    return timbre == TIMBRE_A || timbre == TIMBRE_B;
}

// At least one entry is kept because the increment methods divide by the count.
int limitCount(int count) {
    return std::clamp(count, 1, MAX_SELECTOR_POSITIONS);
}

}  // namespace

// The text list is sized from the limited count_, not the argument, so count_ must be declared
// before valueTextIds_ in the class: members are initialised in declaration order.
BaseIncDec::BaseIncDec(Localizer* localizer, int nameTextId, int count)
    : PerTimbreElement(localizer, nameTextId),
      count_(limitCount(count)),
      valueTextIds_(static_cast<std::size_t>(count_), 0) {}

const char* BaseIncDec::positionText(unsigned i) const {
    // Reached by a compare index that recallSlot kept although the list has no such entry.
    if (i >= valueTextIds_.size()) return UNKNOWN_TEXT;
    return text(valueTextIds_[i]);
}

void BaseIncDec::setTimbreValue(int timbre, float v) {
    const auto apply = [this, v](int t) {
        const auto i = static_cast<std::uint8_t>(positionIndex(v, count_));
        if (i != index(t)) {
            index(t) = i;
            signalTimbre(t);
        }
    };
    if (isTimbre(timbre)) {
        // The position is stored even if the index stays the same, so turns smaller than one entry
        // add up.
        position(timbre) = v;
        apply(timbre);
    } else if (timbre == TIMBRE_BOTH) {
        positionA_ = v;
        positionB_ = v;
        apply(TIMBRE_A);
        apply(TIMBRE_B);
    }
}

void BaseIncDec::incrementTimbre(int timbre, float delta, float current) {
    // Dividing by the count makes longer lists turn more finely: a delta of 0.25 moves a quarter
    // of the travel with 4 entries but a sixteenth with 16. The caller supplies the starting
    // position, so with TIMBRE_BOTH both timbres land on the same one.
    const float v = current + 4.0f * delta / static_cast<float>(count_);
    setTimbreValue(timbre, limitOrLow(v, 0.0f, 1.0f));
}

void BaseIncDec::setTimbreMidiValue(int timbre, int value7) {
    setTimbreValue(timbre, static_cast<float>(value7) * MIDI_TO_NORMAL);
}

float BaseIncDec::getTimbreValue(int timbre) {
    return position(timbre);
}

const char* BaseIncDec::timbreValueText(int timbre) {
    return positionText(index(timbre));
}

const char* BaseIncDec::timbreStoredValueText(int timbre) {
    return positionText(timbre == TIMBRE_B ? compareIndexB_ : compareIndexA_);
}

bool BaseIncDec::isSlotValueValid(int slot, int timbre) {
    if (!isSlotInRange(slot)) return false;
    const auto& stored = slotValues_[static_cast<std::size_t>(slot)];
    switch (timbre) {
        case TIMBRE_A:
        case TIMBRE_B:
            return stored[static_cast<std::size_t>(timbre)] < count_;
        case TIMBRE_BOTH:
            // Both timbres must hold a listed index; one unknown entry makes the slot invalid.
            return stored[0] < count_ && stored[1] < count_;
        default:
            return true;
    }
}

void BaseIncDec::swapTimbres() {
    // Both indices are copied first, because indexA_ may be overwritten before timbre B needs it.
    const std::uint8_t oldA = indexA_;
    const std::uint8_t oldB = indexB_;
    // Each direction is checked separately. With 8 entries, A = 2 and B = 5 trade places, but if B
    // held 9, A would keep 2 and B would still take 2. Positions are derived again from the new
    // indices, so any fine movement within an entry is lost. Compare indices and slots are not
    // swapped.
    if (oldB != oldA && oldB < count_) {
        indexA_ = oldB;
        positionA_ = indexPosition(indexA_, count_);
        signalTimbre(TIMBRE_A);
    }
    if (oldA < count_ && oldA != indexB_) {
        indexB_ = oldA;
        positionB_ = indexPosition(indexB_, count_);
        signalTimbre(TIMBRE_B);
    }
}

void BaseIncDec::copySlotValue(int fromSlot, int toSlot, int fromTimbre, int toTimbre) {
    if (!isSlotInRange(fromSlot) || !isSlotInRange(toSlot)) return;
    // The timbres may differ, so one timbre's entry can be copied to the other, even within one
    // slot. TIMBRE_BOTH copies nothing.
    if (!isTimbre(fromTimbre) || !isTimbre(toTimbre)) return;
    slotValues_[static_cast<std::size_t>(toSlot)][static_cast<std::size_t>(toTimbre)] =
        slotValues_[static_cast<std::size_t>(fromSlot)][static_cast<std::size_t>(fromTimbre)];
}

void BaseIncDec::recallSlot(int slot, int timbre) {
    if (!isSlotInRange(slot)) return;
    const auto recallOne = [this, slot](int t) {
        const std::uint8_t s =
            slotValues_[static_cast<std::size_t>(slot)][static_cast<std::size_t>(t)];
        // Kept even when out of range (an unknown value name); its text shows "?".
        (t == TIMBRE_B ? compareIndexB_ : compareIndexA_) = s;
        markRecalled();
        takeIndex(t, s, true);
    };
    if (isTimbre(timbre)) {
        recallOne(timbre);
    } else if (timbre == TIMBRE_BOTH) {
        recallOne(TIMBRE_A);
        recallOne(TIMBRE_B);
    }
}

void BaseIncDec::selectIndex(int timbre, int newIndex) {
    // Shares takeIndex with recallSlot but passes false, and leaves the compare index and the
    // recall mark alone.
    if (isTimbre(timbre)) {
        takeIndex(timbre, newIndex, false);
    } else if (timbre == TIMBRE_BOTH) {
        takeIndex(TIMBRE_A, newIndex, false);
        takeIndex(TIMBRE_B, newIndex, false);
    }
}

GlobalBaseIncDec::GlobalBaseIncDec(Localizer* localizer, int nameTextId, int count)
    : GlobalElement(localizer, nameTextId),
      count_(limitCount(count)),
      valueTextIds_(static_cast<std::size_t>(count_), 0) {}

const char* GlobalBaseIncDec::positionText(unsigned i) const {
    if (i >= valueTextIds_.size()) return UNKNOWN_TEXT;
    return text(valueTextIds_[i]);
}

void GlobalBaseIncDec::setValue(float v) {
    // Stored before the index test, so increment can build on movement too small to change the
    // entry.
    position_ = v;
    const auto i = static_cast<std::uint8_t>(positionIndex(v, count_));
    if (i != index_) {
        index_ = i;
        signalChange();
    }
}

void GlobalBaseIncDec::increment(float delta) {
    setValue(limitOrLow(position_ + 4.0f * delta / static_cast<float>(count_), 0.0f, 1.0f));
}

void GlobalBaseIncDec::applyMidiValue(int value7) {
    setValue(static_cast<float>(value7) * MIDI_TO_NORMAL);
}

const char* GlobalBaseIncDec::valueText() {
    return positionText(index_);
}
const char* GlobalBaseIncDec::storedValueText() {
    return positionText(compareIndex_);
}

void GlobalBaseIncDec::copySlotValue(int fromSlot, int toSlot) {
    if (!isSlotInRange(fromSlot) || !isSlotInRange(toSlot)) return;
    slotValues_[static_cast<std::size_t>(toSlot)] = slotValues_[static_cast<std::size_t>(fromSlot)];
}

void GlobalBaseIncDec::recallSlot(int slot) {
    if (!isSlotInRange(slot)) return;
    const std::uint8_t s = slotValues_[static_cast<std::size_t>(slot)];
    markRecalled();
    // A stored index the list does not hold changes neither the index nor the compare index.
    const bool changes = s < count_ && s != index_;
    // The change flag is worked out before this assignment; afterwards s and index_ would be equal
    // and no signal would go out.
    if (s < count_) {
        compareIndex_ = s;
        index_ = s;
    }
    // Runs even for a rejected or unchanged index, putting the position back on the current entry.
    position_ = indexPosition(index_, count_);
    if (changes) signalChange();
}

void GlobalBaseIncDec::setIndex(int newIndex) {
    // The range is tested on the int, before the cast to a byte would turn -1 into 255.
    const bool changes = newIndex >= 0 && newIndex < count_ && newIndex != index_;
    if (changes) index_ = static_cast<std::uint8_t>(newIndex);
    position_ = indexPosition(index_, count_);
    if (changes) signalChange();
}
