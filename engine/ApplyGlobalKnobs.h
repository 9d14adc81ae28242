// Apply steps of the global knobs that are modulation destinations (global LFOs, global
// envelopes, delay): quick assign takes a turn while a slot waits, else the value is applied.
#pragma once

#include <cstdint>

#include "engine/ParameterApply.h"

class GlobalBaseKnob;
class PanelState;
class PylonSoundengine;

namespace apply_steps {

struct GlobalKnobRow {
    GlobalBaseKnob& (*element)(PanelState&);
    float& (*target)(PylonSoundengine&);
    std::uint8_t destination;
    // Offered instead while the delay times are linked; 0 none.
    std::uint8_t linkedDestination = 0;
    // Run after the value is stored; null none.
    void (PylonSoundengine::*then)() = nullptr;
};

// One global knob: nothing while unchanged; held while the map page picks a destination;
// offered to quick assign unless MIDI moved it; else stored, then the row's recomputation.
void applyGlobalKnob(PylonSoundengine& engine, const GlobalKnobRow& row);

// "gLfo1Rate", "gLfo1Amp" and the same of global LFO 2.
void globalLfo1Knobs(ApplyContext& context);
void globalLfo2Knobs(ApplyContext& context);
// Attack, decay, sustain, release of global envelope 1 and 2.
void globalEnvelope1Knobs(ApplyContext& context);
void globalEnvelope2Knobs(ApplyContext& context);
// "DELAY TIME L", "DELAY TIME R", feedback, character, mix.
void delayKnobs(ApplyContext& context);

}  // namespace apply_steps
