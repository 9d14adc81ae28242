// Initialising, testing and copying the patch elements of a modulation-map slot.
#include <cmath>

#include "elements/PanelState.h"

namespace {

// Function destination of an initialised slot: "source".
constexpr int INIT_FUNCTION_DEST = 1;

// Must pass before a slot is cast to std::size_t, where a negative number would become a huge
// index.
bool slotInRange(int slot) {
    return slot >= 0 && slot < MOD_MAP_SLOTS;
}

// Amounts are taken in steps of 0.0001, so anything closer to 0 counts as 0.
bool isZeroAmount(float units) {
    // The limit is half a step: 0.00004 counts as 0, 0.0001 does not.
    return std::fabs(units) < 0.00005f;
}

// setTimbreValue takes a normalised value, so the units pass through the knob's own curve first.
// The write also clears the offset and marks the knob changed.
void setKnobUnits(BaseKnob& knob, int timbre, float units) {
    knob.setTimbreValue(timbre, knob.toNormal(units));
}

// Sets a knob of one timbre only when its value differs, so unchanged knobs stay silent.
void resetKnob(BaseKnob& knob, int timbre, float units) {
    // The comparison is exact, so a remainder such as 0.00004, which isZeroAmount accepts, is
    // still reset to 0.
    if (knob.timbreDisplayValue(timbre) != units) setKnobUnits(knob, timbre, units);
}

}  // namespace

void PanelState::initModMapSlot(int timbre, int slot) {
    if (!slotInRange(slot) || timbre < TIMBRE_A || timbre > TIMBRE_BOTH) return;
    const auto n = static_cast<std::size_t>(slot);
    // Timbres are handled one by one because resetKnob has to compare each timbre's own display
    // value; one may need the reset while the other stays silent.
    for (int t : {TIMBRE_A, TIMBRE_B}) {
        if (timbre != TIMBRE_BOTH && timbre != t) continue;
        modMapSource[n].setIndex(t, 0);
        modMapController[n].setIndex(t, 0);
        resetKnob(modMapControllerAmount[n], t, 0.0f);
        modMapFunction[n].setIndex(t, 0);
        resetKnob(modMapFunctionParameter[n], t, 0.0f);
        // The one selector that does not go to position 0; isModMapSlotEmpty accepts this position
        // as well as 0.
        modMapFunctionDest[n].setIndex(t, INIT_FUNCTION_DEST);
        modMapDest[n].setIndex(t, 0);
        resetKnob(modMapFunctionDepth[n], t, 0.0f);
    }
}

bool PanelState::isModMapSlotEmpty(int timbre, int slot) {
    // An invalid slot or timbre is reported as not empty, so a caller looking for a free slot does
    // not pick it.
    if (!slotInRange(slot) || timbre < TIMBRE_A || timbre > TIMBRE_BOTH) return false;
    if (timbre == TIMBRE_BOTH) {
        // Both timbres must be empty; a slot used by just one of them counts as occupied.
        return isModMapSlotEmpty(TIMBRE_A, slot) && isModMapSlotEmpty(TIMBRE_B, slot);
    }
    const auto n = static_cast<std::size_t>(slot);
    const int functionDest = modMapFunctionDest[n].index(timbre);
    return modMapSource[n].index(timbre) == 0 && modMapController[n].index(timbre) == 0 &&
           modMapFunction[n].index(timbre) == 0 &&
           (functionDest == 0 || functionDest == INIT_FUNCTION_DEST) &&
           modMapDest[n].index(timbre) == 0 &&
           isZeroAmount(modMapControllerAmount[n].timbreDisplayValue(timbre)) &&
           isZeroAmount(modMapFunctionParameter[n].timbreDisplayValue(timbre)) &&
           isZeroAmount(modMapFunctionDepth[n].timbreDisplayValue(timbre));
}

void PanelState::copyModMapSlot(int fromTimbre, int toTimbre, int fromSlot, int toSlot) {
    if (!slotInRange(fromSlot) || !slotInRange(toSlot)) return;
    // The source must be a single timbre, while the target may be both: A to TIMBRE_BOTH fills the
    // two timbres from A.
    if (fromTimbre != TIMBRE_A && fromTimbre != TIMBRE_B) return;
    if (toTimbre < TIMBRE_A || toTimbre > TIMBRE_BOTH) return;
    const auto from = static_cast<std::size_t>(fromSlot);
    const auto to = static_cast<std::size_t>(toSlot);
    // setIndex signals only when the index really changes, so selectors that already match stay
    // silent.
    for (auto* selectors :
         {&modMapSource, &modMapController, &modMapFunction, &modMapFunctionDest, &modMapDest}) {
        (*selectors)[to].setIndex(toTimbre, (*selectors)[from].index(fromTimbre));
    }
    // Amounts travel in display units and are normalised by the target knob's curve. An offset
    // shown by the source becomes part of the copied value. Unlike resetKnob this writes equal
    // values too, so the target knobs are marked changed each time.
    for (auto* knobs : {&modMapControllerAmount, &modMapFunctionParameter, &modMapFunctionDepth}) {
        setKnobUnits((*knobs)[to], toTimbre, (*knobs)[from].timbreDisplayValue(fromTimbre));
    }
}
