/*
 * Keeps an edit state per timbre beside the stored value, so that coarse and fine encoder steps
 * can be mixed without losing the remainder between them. Setting or recalling a value splits it
 * into a grid part and a fine part; a step changes those parts, rebuilds the value from them,
 * stores it and then flags the change. The state must follow every value set from outside, or the
 * next step would start from an old position.
 */
#include "elements/CoarseFineKnob.h"

#include <cmath>

#include "elements/PanelState.h"

VirtualCoarseFineKnob::VirtualCoarseFineKnob(Localizer* localizer, const KnobRange& range,
                                             int coarseSteps, Conversion conversion)
    : VirtualKnob(localizer, 0, range, 0.0f, std::move(conversion)),
      fineUnit_(0.01f / (range.max - range.min)),
      coarseSteps_(coarseSteps) {}

bool VirtualCoarseFineKnob::fineMode() const {
    return panelState_ != nullptr && panelState_->shiftButton.state_ != 0;
}

namespace {

// Grid units a value within this share of a unit counts as lying on a grid point; keeps float
// noise (0.3 / 0.005 = 59.99999) from moving a value a whole unit.
constexpr float GRID_TOLERANCE = 1e-3f;

}  // namespace

float VirtualCoarseFineKnob::gridPart(float v) const {
    const float units = v / fineUnit_;
    // Truncating the magnitude and restoring the sign rounds both directions toward zero: with a
    // unit of 0.005, -0.0125 becomes -0.01.
    const float whole = std::trunc(std::fabs(units) + GRID_TOLERANCE);
    return std::copysign(whole, units) * fineUnit_;
}

void VirtualCoarseFineKnob::splitInto(CoarseFineState& state, float v) const {
    const float grid = gridPart(v);
    state.value = v;
    state.coarse = grid;
    state.fine = v - grid;
}

void VirtualCoarseFineKnob::setTimbreValue(int timbre, float v) {
    if (timbre == TIMBRE_A || timbre == TIMBRE_BOTH) splitInto(editA_, v);
    if (timbre == TIMBRE_B || timbre == TIMBRE_BOTH) splitInto(editB_, v);
    VirtualKnob::setTimbreValue(timbre, v);
}

// The current value is ignored because the step starts from the edit state, which also holds the
// remainder.
void VirtualCoarseFineKnob::incrementTimbre(int timbre, float delta, float /*current*/) {
    if (timbre == TIMBRE_A || timbre == TIMBRE_B) {
        stepValue(timbre, editState(timbre), delta);
    } else if (timbre == TIMBRE_BOTH) {
        const int shown = displayTimbre();
        // Copying the shown state first makes both steps start alike and reach the same result.
        // Each call advances one state and stores to both timbres, so the value moves by one step,
        // not two.
        editState(shown == TIMBRE_A ? TIMBRE_B : TIMBRE_A) = editState(shown);
        stepValue(TIMBRE_BOTH, editA_, delta);
        stepValue(TIMBRE_BOTH, editB_, delta);
    }
}

void VirtualCoarseFineKnob::recallSlotValue(int timbre, int slot) {
    VirtualKnob::recallSlotValue(timbre, slot);
    if ((timbre == TIMBRE_A || timbre == TIMBRE_B) && isSlotInRange(slot)) {
        // The base class has to recall first, since the split reads the recalled value back.
        splitInto(editState(timbre), value(timbre));
    }
}

void VirtualCoarseFineKnob::stepValue(int timbre, CoarseFineState& e, float delta) {
    const float u = fineUnit_;
    const float q = coarseUnit_ * static_cast<float>(coarseSteps_);
    const float halfWidth = range_.detentWidth / 2.0f;
    const bool detent = range_.centreDetent != 0;
    const bool fine = fineMode();

    float base;
    if (fine) {
        e.fine = limitOrLow(e.fine + 0.125f * delta, -1.0f, 1.0f);
        if (detent && e.inDetent != 0) {
            // Coarse steps may have moved e.coarse inside the detent while the value stayed at
            // 0.5; fine editing starts from the value shown.
            e.coarse = 0.5f;
            e.inDetent = 0;
        }
        base = e.coarse;
    } else {
        // Only the sign of delta counts in coarse mode, so a delta of 3 moves as far as 1.
        const float direction = std::signbit(delta) ? -1.0f : 1.0f;
        const float sum = e.coarse + e.fine;
        if (detent && 0.5f - halfWidth < sum && sum < 0.5f + halfWidth) {
            e.inDetent = 1;
            // Inside the detent the hidden position creeps at an eighth of the normal step while
            // the value holds at 0.5, so it takes more turning to leave the centre.
            e.coarse = limitOrLow(e.coarse + q * 0.125f * direction, 0.0f, 1.0f);
            base = 0.5f;
        } else {
            e.inDetent = 0;
            e.coarse = limitOrLow(e.coarse + q * direction, 0.0f, 1.0f);
            base = e.coarse;
        }
    }

    // Whole units move from the fine part to the coarse part. With a unit of 0.005, coarse 0.3 and
    // fine 0.0125 become 0.31 and 0.0025, and a fine step then yields 0.3125.
    const float whole = gridPart(e.fine);
    float rem = e.fine - whole;
    // A leftover from float noise would count as off the grid below and move a coarse step one
    // unit too far.
    if (std::fabs(rem) < u * GRID_TOLERANCE) rem = 0.0f;
    e.fine = rem;
    e.coarse = e.coarse + whole;
    // The carried whole units belong to the fine step just made; reading the base before the
    // carry made a fine step up drop the value by nearly a unit.
    if (fine) base = e.coarse;

    const float grid = gridPart(base);
    float result;
    if (rem + base > 1.0f || rem + base < 0.0f) {
        e.fine = 0.0f;
        result = grid;
    } else if (fine) {
        result = rem + grid;
    } else {
        if (rem == 0.0f) {
            // e.coarse keeps what lies beyond the grid point, so coarse steps smaller than a unit
            // add up until the value moves.
            result = grid;
        } else {
            // Off the grid after fine edits: snap to the next grid point in the step's direction.
            result = delta > 0.0f ? grid + u : grid;
            e.coarse = result;
        }
        e.fine = 0.0f;
    }

    result = limitOrLow(result, 0.0f, 1.0f);
    e.value = result;
    // The value is stored before markChanged raises the flag, as the engine reads them in the
    // opposite order.
    if (timbre == TIMBRE_A || timbre == TIMBRE_B || timbre == TIMBRE_BOTH)
        storeValue(timbre, result);
    markChanged(timbre);
}
