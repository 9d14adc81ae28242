// Panel-state operations: timbre swap, pattern reset, pot centres, LEDs and patch slots.
#include <algorithm>
#include <cstdint>

#include "elements/PanelState.h"

namespace {

// Assign button of each modulation-map source id; null where a source has none.
struct SourceButton {
    // Ids are unique here, but a button may serve two of them: 1 and 2 both name lfo1AssignButton.
    int source;
    const char* button;
};

// The ids have gaps, such as 7, 8 and 12. A source without a row makes assignButtonFor return
// null, so a new source needs a row before its LED can be reached.
constexpr SourceButton SOURCE_BUTTONS[] = {
    {1, "lfo1AssignButton"},
    {2, "lfo1AssignButton"},
    {3, "lfo2AssignButton"},
    {4, "lfo2AssignButton"},
    {5, "pitchLfoAssignButton"},
    {6, "pitchLfoAssignButton"},
    {9, "filterEgAssignButton"},
    {10, "ampEgAssignButton"},
    {11, "assignModKbButton"},
    {14, "assignModVelButton"},
    {15, "assignModAfterPressureButton"},
    {16, "assignModMacroButton"},
    {17, "assignModMacroButton"},
    {18, "assignModModWheelButton"},
    {19, "assignModModWheelButton"},
    {20, "gLfo1AssignButton"},
    {21, "gLfo1AssignButton"},
    {22, "gLfo2AssignButton"},
    {23, "gLfo2AssignButton"},
    {24, "gEg1AssignButton"},
    {25, "gEg2AssignButton"},
    {30, "assignModExpButton"},
};

// Tests for the three exact values, so that any other int is refused before it can select a
// timbre.
bool validTimbre(int timbre) {
    return timbre == TIMBRE_A || timbre == TIMBRE_B || timbre == TIMBRE_BOTH;
}

}  // namespace

// Copies one element's current value into its slot array. The downcasts are unchecked, so
// entry.type must match the element's real class. The slot is not tested here either: the caller
// has to do that first, as storeCurrentToSlot does.
void PanelState::storeEntryToSlot(const ParamEntry& entry, int slot) {
    const auto s = static_cast<std::size_t>(slot);
    BaseElement& e = *entry.element;
    const ParamValueType type = entry.type;
    switch (type) {
        case ParamValueType::TimbreSelector: {
            auto& selector = static_cast<BaseIncDec&>(e);
            selector.slotValues_[s] = {selector.indexA_, selector.indexB_};
            break;
        }
        case ParamValueType::GlobalSelector: {
            auto& selector = static_cast<GlobalBaseIncDec&>(e);
            selector.slotValues_[s] = selector.index_;
            break;
        }
        case ParamValueType::TimbreToggle: {
            auto& toggle = static_cast<BaseToggle&>(e);
            toggle.slotValues_[s] = {toggle.stateA_, toggle.stateB_};
            break;
        }
        case ParamValueType::GlobalToggle: {
            auto& toggle = static_cast<GlobalBaseToggle&>(e);
            toggle.slotValues_[s] = toggle.state_;
            break;
        }
        // Knob slots hold display values, where selectors and toggles store their raw index or
        // state. Code that reads slotValues_ must use the same units.
        case ParamValueType::TimbreKnob: {
            auto& knob = static_cast<BaseKnob&>(e);
            knob.slotValues_[s] = {knob.timbreDisplayValue(TIMBRE_A),
                                   knob.timbreDisplayValue(TIMBRE_B)};
            break;
        }
        case ParamValueType::GlobalKnob: {
            auto& knob = static_cast<GlobalBaseKnob&>(e);
            knob.slotValues_[s] = knob.displayValue();
            break;
        }
        case ParamValueType::GlobalInteger: {
            auto& range = static_cast<GlobalVirtualDiscreteRange&>(e);
            range.slotValues_[s] = range.value_;
            break;
        }
        case ParamValueType::GlobalBitVector: {
            auto& bits = static_cast<GlobalVirtualBitVector&>(e);
            bits.slotValues_[s] = bits.bits_;
            break;
        }
    }
}

// The cast is unchecked, so each name in SOURCE_BUTTONS must belong to a GlobalPanelToggle.
GlobalPanelToggle* PanelState::assignButtonFor(int sourceId) const {
    for (const SourceButton& entry : SOURCE_BUTTONS) {
        if (entry.source == sourceId) return static_cast<GlobalPanelToggle*>(element(entry.button));
    }
    return nullptr;
}

// Changes the LED level only; the toggle's state stays as it is. Because of shared buttons,
// turning off source 1 also darkens the light of source 2.
void PanelState::turnOffButtonLight(int sourceId) {
    if (GlobalPanelToggle* button = assignButtonFor(sourceId)) button->ledLevel_ = 0;
}

void PanelState::resetArpPatternElements() {
    arpRestStepLength.setIntValue(16);
    arpGateLen.setUnitValue(0.5f);
    arpGateProb.setUnitValue(1.0f);
    arpLockLength.setIntValue(16);
    // The reset pattern has all 64 bits set. If the bits already match, neither the flag nor the
    // callback is raised.
    if (arpRestSteps.bits_ != ~std::uint64_t{0}) {
        // The engine hands the pattern to the arpeggiator only for a changed element.
        arpRestSteps.bits_ = ~std::uint64_t{0};
        // Set after the bits and with release order, so that a thread reading the flag with
        // acquire also sees the new pattern.
        arpRestSteps.changed_.store(1, std::memory_order_release);
        changedElementCallback_(&arpRestSteps);
    }
    arpRestStyle.setState(0);
    arpProbRestStyle.setState(0);
    arpLock.setState(0);
}

namespace {

// A template, so that one body serves the knobs of both pot maps.
template <class Knob>
void takeCentre(Knob& knob) {
    // A knob without a centre detent keeps the calCentre_ it had.
    if (knob.range_.centreDetent == 0) return;
    // The centre is a fraction of full scale: a reading of 520 with a full scale of 1000 gives
    // 0.52. Both operands are cast first, since an integer division would truncate the fraction to
    // 0.
    knob.calCentre_ =
        static_cast<float>(knob.reading(knob.range_)) / static_cast<float>(knob.range_.fullScale);
}

}  // namespace

// Takes the present position of each detented pot as its centre, so the controls must rest in
// their detents when this runs.
void PanelState::calibratePotCentres() {
    for (auto& [input, knob] : globalPotMap_) takeCentre(*knob);
    for (auto& [input, knob] : timbrePotMap_) takeCentre(*knob);
}

// Walks the list made by buildSwapOrder, which must have run before; with an empty list only the
// voice counts would change places.
void PanelState::swapTimbres() {
    for (PerTimbreElement* e : swapOrder_) e->swapTimbres();
    // The voice counts are two separate elements, not the A and B sides of one, so they are
    // exchanged by hand. Both are read before either is set: 4 and 2 become 2 and 4, whereas
    // reading B after setting it would lose a value.
    const int countA = voiceControlTimbreACount.value_;
    const int countB = voiceControlTimbreBCount.value_;
    if (countA != countB) {
        voiceControlTimbreACount.setIntValue(countB);
        voiceControlTimbreBCount.setIntValue(countA);
    }
}

// Collects the per-timbre elements in the order swapTimbres will visit them. Run it after the
// element lists and pot maps are filled, because later additions to them are not picked up.
void PanelState::buildSwapOrder() {
    // An element can stand in several lists, but a second swap would undo the first, so each is
    // added once, at its first place.
    auto add = [this](PerTimbreElement* e) {
        if (std::find(swapOrder_.begin(), swapOrder_.end(), e) == swapOrder_.end()) {
            swapOrder_.push_back(e);
        }
    };
    swapOrder_.reserve(perTimbreElements_.size());
    for (PerTimbreElement* e : panelToggles_) add(e);
    for (PerTimbreElement* e : panelIncDecs_) add(e);
    for (auto& [input, knob] : timbrePotMap_) add(knob);
    for (PerTimbreElement* e : virtualToggles_) add(e);
    for (PerTimbreElement* e : virtualIncDecs_) add(e);
    for (PerTimbreElement* e : virtualKnobs_) add(e);
    for (PerTimbreElement* e : coarseFineKnobs_) add(e);
    for (PerTimbreElement* e : fmAmountKnobs_) add(e);
    // Per-timbre elements outside those lists (LFO rates and amounts, the envelope times and
    // velocity settings, the LFO type toggles) swap too: a half-swapped sound is not a swap.
    for (PerTimbreElement* e : perTimbreElements_) add(e);
}

// Both arguments are checked before anything is written, so a false return leaves every element
// unchanged. A recall to A or B alone touches just the per-timbre keyed elements.
bool PanelState::recallSlotToTimbre(int slot, int timbre) {
    if (!isSlotInRange(slot) || !validTimbre(timbre)) return false;
    for (BaseElement* e : patchKeys_.timbreKeyedElements_) {
        static_cast<PerTimbreElement*>(e)->recallSlot(slot, timbre);
    }
    // Only a whole-patch recall brings the globals and tells the engine by the two signals.
    if (timbre == TIMBRE_BOTH) {
        for (BaseElement* e : patchKeys_.globalKeyedElements_) {
            static_cast<GlobalElement*>(e)->recallSlot(slot);
        }
        // Flipped rather than set, because the change is the message: a fixed 1 would look the
        // same on the next recall. This comes after the recalls, when the values are in place.
        recallSignal1.setState(recallSignal1.state_ != 0 ? 0 : 1);
        recallSignal2.setState(recallSignal2.state_ != 0 ? 0 : 1);
    }
    return true;
}

// Saves the current value of every entry in the key table and reports each element once its slot
// is written.
bool PanelState::storeCurrentToSlot(int slot) {
    if (!isSlotInRange(slot)) return false;
    for (const auto& [key, entry] : patchKeys_.paramTable_) {
        storeEntryToSlot(entry, slot);
        if (changedElementCallback_) changedElementCallback_(entry.element);
    }
    return true;
}

// Works from slot to slot, with A going to A and B to B; the range check covers both slots before
// the first copy.
bool PanelState::copySlot(int fromSlot, int toSlot) {
    if (!isSlotInRange(fromSlot) || !isSlotInRange(toSlot)) return false;
    for (BaseElement* e : patchKeys_.timbreKeyedElements_) {
        auto* perTimbre = static_cast<PerTimbreElement*>(e);
        perTimbre->copySlotValue(fromSlot, toSlot, TIMBRE_A, TIMBRE_A);
        perTimbre->copySlotValue(fromSlot, toSlot, TIMBRE_B, TIMBRE_B);
    }
    for (BaseElement* e : patchKeys_.globalKeyedElements_) {
        static_cast<GlobalElement*>(e)->copySlotValue(fromSlot, toSlot);
    }
    return true;
}

// Copies one side of a sound, for instance A of slot 3 to B of slot 5, and leaves the globals
// alone. TIMBRE_BOTH is refused, since the copy needs exactly one source and one destination side.
bool PanelState::copyTimbreSlot(int fromSlot, int toSlot, int fromTimbre, int toTimbre) {
    const auto single = [](int t) { return t == TIMBRE_A || t == TIMBRE_B; };
    if (!isSlotInRange(fromSlot) || !isSlotInRange(toSlot) || !single(fromTimbre) ||
        !single(toTimbre)) {
        return false;
    }
    for (BaseElement* e : patchKeys_.timbreKeyedElements_) {
        static_cast<PerTimbreElement*>(e)->copySlotValue(fromSlot, toSlot, fromTimbre, toTimbre);
    }
    return true;
}

// Elements without a patch key keep their touched_ flag.
void PanelState::clearRecallFlags() {
    for (BaseElement* e : patchKeys_.keyedElements_) e->touched_ = 0;
}

// Empties two mailboxes in which a negative value means that nothing is waiting. The exchange
// reads and clears in one step, so a post is taken once. Returns true if a tempo was waiting, even
// when it equals the current one.
bool PanelState::takePostedTempo() {
    // The tempo first: the target posted with it is then taken too.
    const float posted = postedTempo_.exchange(-1.0f, std::memory_order_acq_rel);
    const float target = postedPotTarget_.exchange(-1.0f, std::memory_order_acq_rel);
    // Handled before the early return, so a target posted without a tempo still takes effect.
    if (target >= 0.0f) bpm.takeover_.target = bpm.toNormal(target);
    if (posted < 0.0f) return false;
    const float normal = internalTempo.toNormal(posted);
    // A leftover offset forces the set even when the base value already matches.
    if (internalTempo.value_ != normal || internalTempo.offset_ != 0.0f)
        internalTempo.setValue(normal);
    return true;
}
