// Coupling steps of the apply pass: pairs of elements that constrain each other. A coupling
// rewrites one element through its setter, so the pass applies it later in the same pass.
#include <algorithm>

#include "engine/ApplySteps.h"
#include "engine/PylonSoundengine.h"

namespace {

// The high rate limit stays this many rate-table steps above the low one.
constexpr float RATE_LIMIT_GAP = 5.0f;

// Moves the low limit and leaves the high one alone, in the timbres where the low one changed.
// With high at 40 and low turned to 38, the gap of 2 is too small and low becomes 35.
void separateLow(VirtualKnob& low, VirtualKnob& high) {
    for (int t = 0; t < 2; ++t) {
        if (!low.isChanged(t)) continue;
        const float h = high.timbreDisplayValue(t);
        if (h - low.timbreDisplayValue(t) < RATE_LIMIT_GAP) low.setUnitValue(t, h - RATE_LIMIT_GAP);
    }
}

// The mirror case: the knob that was turned is the one that gives way. With low at 38 and high
// turned to 40, high becomes 43.
void separateHigh(VirtualKnob& low, VirtualKnob& high) {
    for (int t = 0; t < 2; ++t) {
        if (!high.isChanged(t)) continue;
        const float l = low.timbreDisplayValue(t);
        if (high.timbreDisplayValue(t) - l < RATE_LIMIT_GAP)
            high.setUnitValue(t, l + RATE_LIMIT_GAP);
    }
}

// The same rule for knobs with one value shared by both timbres, so there is no timbre loop.
void separateLow(GlobalVirtualKnob& low, GlobalVirtualKnob& high) {
    if (!low.isChanged()) return;
    if (high.displayValue() - low.displayValue() < RATE_LIMIT_GAP)
        low.setUnitValue(high.displayValue() - RATE_LIMIT_GAP);
}

void separateHigh(GlobalVirtualKnob& low, GlobalVirtualKnob& high) {
    if (!high.isChanged()) return;
    if (high.displayValue() - low.displayValue() < RATE_LIMIT_GAP)
        high.setUnitValue(low.displayValue() + RATE_LIMIT_GAP);
}

// Keeps amount plus offset at 1 within one timbre: an offset of 0.3 sets the amount to 0.7. Both
// flags are read before either setter runs, so a rewrite made here is not taken for a change of
// its own. If both changed, the offset is handled first and the amount follows it.
void coupleVcaAmountAndOffset(PanelState& p, int t) {
    const bool offsetChanged = p.vcaOffset.isChanged(t);
    const bool amountChanged = p.vcaEnvelopeAmount.isChanged(t);
    if (offsetChanged) {
        const float a = p.vcaEnvelopeAmount.timbreDisplayValue(t);
        const float b = p.vcaOffset.timbreDisplayValue(t);
        if (a + b != 1.0f) p.vcaEnvelopeAmount.setUnitValue(t, 1.0f - b);
    }
    if (amountChanged) {
        const float a = p.vcaEnvelopeAmount.timbreDisplayValue(t);
        const float b = p.vcaOffset.timbreDisplayValue(t);
        if (a + b != 1.0f) p.vcaOffset.setUnitValue(t, 1.0f - a);
    }
}

}  // namespace

namespace apply_steps {

// Keeps the two counts at a sum of ENGINE_VOICES. With a total of 8, setting B to 3 gives A 5.
// When both changed, B takes precedence.
void coupleVoiceCounts(ApplyContext& context) {
    PanelState& p = context.engine.panelState_;
    GlobalVirtualDiscreteRange& a = p.voiceControlTimbreACount;
    GlobalVirtualDiscreteRange& b = p.voiceControlTimbreBCount;
    // Read before A is rewritten below, so the last line reacts to a change made before this step
    // and not to the rewrite.
    const bool aChanged = a.isChanged();
    if (b.isChanged()) {
        if (a.value_ + b.value_ == ENGINE_VOICES) return;
        a.setIntValue(ENGINE_VOICES - b.value_);
    }
    if (aChanged && a.value_ + b.value_ != ENGINE_VOICES) b.setIntValue(ENGINE_VOICES - a.value_);
}

// Keeps the backward step smaller than the forward step. Nothing is touched while that holds, or
// when neither element has changed.
void coupleLeapfrogSteps(ApplyContext& context) {
    PanelState& p = context.engine.panelState_;
    GlobalVirtualDiscreteRange& fw = p.arpPatternLeapfrogFw;
    GlobalVirtualDiscreteRange& bw = p.arpPatternLeapfrogBw;
    if (bw.value_ < fw.value_) return;
    // With backward at 4 and forward lowered to 2, forward is set to 5. If its maximum is 4, it
    // stops at 4 and backward drops to 3. This branch also decides when both changed.
    if (fw.isChanged()) {
        // The forward step may not pass its own maximum: the backward step gives way instead.
        fw.setIntValue(std::min(bw.value_ + 1, fw.max_));
        if (bw.value_ >= fw.value_) bw.setIntValue(fw.value_ - 1);
    } else if (bw.isChanged()) {
        // With forward at 3 and backward raised to 5, backward is set to 2.
        bw.setIntValue(fw.value_ - 1);
    }
}

// Each timbre has its own step, so a correction in one leaves the other's pair alone.
void coupleVcaAmountAndOffsetA(ApplyContext& context) {
    coupleVcaAmountAndOffset(context.engine.panelState_, TIMBRE_A);
}
void coupleVcaAmountAndOffsetB(ApplyContext& context) {
    coupleVcaAmountAndOffset(context.engine.panelState_, TIMBRE_B);
}

// The low and high steps are separate because each tests its own knob's flag and rewrites that
// same knob.
void separatePitchLfoRateLow(ApplyContext& c) {
    separateLow(c.engine.panelState_.pitchLfoRateLowLimit,
                c.engine.panelState_.pitchLfoRateHighLimit);
}
void separatePitchLfoRateHigh(ApplyContext& c) {
    separateHigh(c.engine.panelState_.pitchLfoRateLowLimit,
                 c.engine.panelState_.pitchLfoRateHighLimit);
}
void separateLfo1RateLow(ApplyContext& c) {
    separateLow(c.engine.panelState_.lfo1RateLowLimit, c.engine.panelState_.lfo1RateHighLimit);
}
void separateLfo1RateHigh(ApplyContext& c) {
    separateHigh(c.engine.panelState_.lfo1RateLowLimit, c.engine.panelState_.lfo1RateHighLimit);
}
void separateLfo2RateLow(ApplyContext& c) {
    separateLow(c.engine.panelState_.lfo2RateLowLimit, c.engine.panelState_.lfo2RateHighLimit);
}
void separateLfo2RateHigh(ApplyContext& c) {
    separateHigh(c.engine.panelState_.lfo2RateLowLimit, c.engine.panelState_.lfo2RateHighLimit);
}
// The global LFO limits pick the overloads without a timbre loop.
void separateGLfo1RateLow(ApplyContext& c) {
    separateLow(c.engine.panelState_.gLfo1RateLowLimit, c.engine.panelState_.gLfo1RateHighLimit);
}
void separateGLfo1RateHigh(ApplyContext& c) {
    separateHigh(c.engine.panelState_.gLfo1RateLowLimit, c.engine.panelState_.gLfo1RateHighLimit);
}
void separateGLfo2RateLow(ApplyContext& c) {
    separateLow(c.engine.panelState_.gLfo2RateLowLimit, c.engine.panelState_.gLfo2RateHighLimit);
}
void separateGLfo2RateHigh(ApplyContext& c) {
    separateHigh(c.engine.panelState_.gLfo2RateLowLimit, c.engine.panelState_.gLfo2RateHighLimit);
}

}  // namespace apply_steps
