/*
 * Carries a changed tempo or clock division from the panel state into the engine; each of those
 * handlers gives its work to onChange as a lambda. clockTempo spreads the tempo at once but only
 * marks the LFO rates as due, and lfoRates recomputes the marked ones, so it has to run after the
 * steps that mark them. The knob handlers also store the resulting steps per beat.
 */
#include "engine/ApplyTempo.h"

#include "contracts/ClockDivisions.h"
#include "elements/PanelState.h"
#include "engine/ApplyFrame.h"
#include "engine/ApplyTimbreRates.h"

namespace apply_steps {

void clockTempo(ApplyContext& context) {
    PylonSoundengine& e = context.engine;
    GlobalVirtualKnob& tempo = e.panelState_.internalTempo;
    onChange(e, tempo, false, [&] {
        const float bpm = tempo.displayValue();
        e.tempo_ = bpm;
        e.delayInputs_.tempoBpm_ = bpm;
        e.updateDelayTimes();
        // 120 bpm gives 2 beats per second.
        e.tempoState_.beatsPerSecond = bpm * (1.0f / 60.0f);
        for (int t = 0; t < 2; ++t) {
            TimbreVoiceGroup& g = e.voices_.group(t);
            g.settings_.tempo_ = bpm;
            lfoRateDue(g, TimbreLfo::Lfo1);
            lfoRateDue(g, TimbreLfo::Lfo2);
            lfoRateDue(g, TimbreLfo::Pitch);
        }
    });
}

void lfoRates(ApplyContext& context) {
    // A group with no rate marked returns at once, so this costs little on a pass that changed
    // nothing.
    for (int t = 0; t < 2; ++t) recomputeDueLfoRates(context.engine.voices_.group(t));
}

void arpClockDiv(ApplyContext& context) {
    PylonSoundengine& e = context.engine;
    GlobalPanelKnob& knob = e.panelState_.arpClockDiv;
    onChange(e, knob, false, [&] {
        ArpeggiatorControl& arp = e.arpeggiator();
        // The clock input holds the division while it drives the steps.
        if (arp.divisionLocked()) return;
        const bool timbreChange = e.timbreChangePending_.load() != 0;
        // The steps are worked out from the index that setDivisionValue returns, not from the raw
        // knob value.
        const int index = arp.setDivisionValue(knob.displayValue(), timbreChange);
        e.tempoState_.arpStepsPerBeat = stepsPerQuarter(index);
    });
}

void seqClockDiv(ApplyContext& context) {
    PylonSoundengine& e = context.engine;
    GlobalPanelKnob& knob = e.panelState_.seqClockDiv;
    onChange(e, knob, false, [&] {
        SequencerControl& seq = e.sequencer();
        // Returning here leaves both stored step counts as they were.
        if (seq.divisionLocked()) return;
        const float steps = stepsPerQuarter(seq.setDivisionValue(knob.displayValue()));
        e.tempoState_.seqStepsPerBeat = steps;
        // The same figure is kept in two places, which have to change together.
        e.engineClock_.seqStepsPerQuarter.store(steps);
    });
}

// The type handlers leave the steps per beat to the next turn of the division knob.
void arpClockDivType(ApplyContext& context) {
    PylonSoundengine& e = context.engine;
    GlobalVirtualIncDec& type = e.panelState_.arpClockDivType;
    onChange(e, type, true, [&] {
        e.arpeggiator().setDivisionType(type.index_, e.timbreChangePending_.load() != 0);
    });
}

void seqClockDivType(ApplyContext& context) {
    PylonSoundengine& e = context.engine;
    GlobalVirtualIncDec& type = e.panelState_.seqClockDivType;
    onChange(e, type, true, [&] { e.sequencer().setDivisionType(type.index_); });
}

}  // namespace apply_steps
