// Apply steps of the shared panel pots, the split point, the keyboard octave, the tempo knob
// and MIDI panic.
#pragma once

#include "engine/ParameterApply.h"

namespace apply_steps {

// "LFO 1 RATE" ... "AMP EG RELEASE": the global or the edited timbre's element.
void sharedPots(ApplyContext& context);
// The note router's split point.
void splitPoint(ApplyContext& context);
// "KB OCTAVE": the panel keyboard's transposition.
void kbOctave(ApplyContext& context);
// "BPM": posted to the MIDI router while it runs on its own clock or follows per step.
void bpm(ApplyContext& context);
// "MIDI PANIC": asks the MIDI router for a panic on every change.
void midiPanic(ApplyContext& context);

}  // namespace apply_steps
