// Apply steps of the outputs and tap tempo: the main and headphone levels, "OUTPUT MUTE",
// "TAP TEMPO" and the sustain pedal.
#pragma once

#include "engine/ParameterApply.h"

class PylonSoundengine;

namespace apply_steps {

// "MAIN OUT LVL", "HEADPHONE LVL".
void outputLevels(ApplyContext& context);
// "OUTPUT MUTE".
void outputMute(ApplyContext& context);
// "TAP TEMPO".
void tapTempo(ApplyContext& context);
// "SUSTAIN PEDAL".
void sustainPedal(ApplyContext& context);

// The level law of the output knobs: 0 at or below 1e-10, 1 + log10(level) / 10 up to 1.
float outputGain(float level);
// Sets the main output's gain and level targets from its knob and the mute.
void applyMainOutput(PylonSoundengine& engine);
// Sets the headphone gain and level targets from its knob.
void applyHeadphoneOutput(PylonSoundengine& engine);

}  // namespace apply_steps
