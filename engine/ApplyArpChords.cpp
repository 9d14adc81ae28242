/*
 * Carries panel elements into the arpeggiator's settings and the chord memory. The three steps
 * take engine and panel state from the ApplyContext and hand onChange or onRequest an element
 * together with the lambda that applies it. Arpeggiator values land in separate atomics, while the
 * chord steps call methods of the chord memory.
 */
#include "engine/ApplyArpChords.h"

#include <atomic>
#include <cstdint>

#include "elements/PanelState.h"
#include "engine/ApplyFrame.h"

namespace apply_steps {
namespace {

template <class T, class V>
void put(std::atomic<T>& field, const V& value) {
    // Relaxed order makes a single field whole but does not tie fields together: a reader on
    // another thread may see one new setting beside an old one. The cast lets one helper fill
    // fields of different types, without a range check.
    field.store(static_cast<T>(value), std::memory_order_relaxed);
}

// The arpeggiator's swing is -1..1 around the knob's centre.
float centred(float v) {
    // 0 gives -1, 0.5 gives 0 and 0.75 gives 0.5.
    return (v - 0.5f) * 2.0f;
}

}  // namespace

void arpSettings(ApplyContext& context) {
    PylonSoundengine& e = context.engine;
    PanelState& p = e.panelState_;
    ArpSettings& a = e.arpeggiator().settings();
    // Two-way switches supply state_, selectors index_ and number ranges value_; the steps below
    // follow the same pattern.
    onChange(e, p.arpFwBw, true, [&] { put(a.fwBw, p.arpFwBw.state_); });
    onChange(e, p.arpRange, true, [&] { put(a.range, p.arpRange.index_); });
    onChange(e, p.arpOrder, true, [&] { put(a.order, p.arpOrder.index_); });
    onChange(e, p.arpRestStyle, true, [&] { put(a.restStyle, p.arpRestStyle.state_); });
    onChange(e, p.arpProbRestStyle, true, [&] { put(a.probRestStyle, p.arpProbRestStyle.state_); });
    onChange(e, p.arpPatternDirection, true,
             [&] { put(a.patternDirection, p.arpPatternDirection.state_); });
    onChange(e, p.arpPatternAlternate, true,
             [&] { put(a.patternAlternate, p.arpPatternAlternate.index_); });
    onChange(e, p.arpPatternLeapfrogFw, false,
             [&] { put(a.leapfrogFw, p.arpPatternLeapfrogFw.value_); });
    onChange(e, p.arpPatternLeapfrogBw, false,
             [&] { put(a.leapfrogBw, p.arpPatternLeapfrogBw.value_); });
    onChange(e, p.arpRandomAllowRepeats, true,
             [&] { put(a.allowRepeats, p.arpRandomAllowRepeats.state_); });
    onChange(e, p.arpOctaveMovement, true,
             [&] { put(a.octaveMovement, p.arpOctaveMovement.index_); });
    onChange(e, p.arpFwBwPivot, true, [&] { put(a.fwBwPivot, p.arpFwBwPivot.state_); });
    // Only the low eight bits are kept, so 255 is the largest length that passes unchanged and 256
    // would become 0.
    onChange(e, p.arpFwBwRandomLength, false,
             [&] { put(a.fwBwRandomLength, p.arpFwBwRandomLength.value_ & 0xff); });
    onChange(e, p.arpLock, true, [&] { put(a.lockOn, p.arpLock.state_); });
    onChange(e, p.arpLockLength, false, [&] { put(a.lockLength, p.arpLockLength.value_); });
    // Swing, gate length and gate probability go through displayValue(), so they arrive in display
    // units, not as the normalised knob value.
    onChange(e, p.arpSwing, false, [&] { put(a.swing, centred(p.arpSwing.displayValue())); });
    onChange(e, p.arpGateLen, false, [&] { put(a.gateLength, p.arpGateLen.displayValue()); });
    // Percent, truncated toward zero: 0.999 plays 99.
    onChange(e, p.arpGateProb, false, [&] {
        put(a.gateProbability,
            static_cast<float>(static_cast<int>(p.arpGateProb.displayValue() * 100.0f)));
    });
    onChange(e, p.arpRestStepLength, false,
             [&] { put(a.restStepLength, p.arpRestStepLength.value_); });
    // The rest pattern travels as one word in one store, so a reader gets the old or the new
    // pattern, not a mix of steps.
    onChange(e, p.arpRestSteps, false, [&] { put(a.restSteps, p.arpRestSteps.bits_); });
}

void chordStaging(ApplyContext& context) {
    PylonSoundengine& e = context.engine;
    PanelState& p = e.panelState_;
    ChordMemory& chords = e.voices_.chordManager_;
    // This flag's state matters, so both on and off reach the chord memory. The clear below does
    // not read its flag's value; the request alone triggers it.
    onChange(e, p.chordFlag1, true, [&] { chords.setStagingOn(p.chordFlag1.state_ != 0); });
    onRequest(e, p.chordFlag2, true, [&] { chords.clearStagedNotes(); });
}

void chordKeyAssign(ApplyContext& context) {
    PylonSoundengine& e = context.engine;
    PanelState& p = e.panelState_;
    ChordMemory& chords = e.voices_.chordManager_;
    // Two separate requests set one mode, on here and off below. If both are served in the same
    // call, the later one leaves the mode off.
    onRequest(e, p.chordFlag4, true, [&] { chords.setKeyAssignMode(true); });
    onRequest(e, p.chordFlag5, true, [&] { chords.setKeyAssignMode(false); });
}

}  // namespace apply_steps
