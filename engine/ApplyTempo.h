// Apply steps of the tempo and the clock divisions of the arpeggiator and the sequencer.
#pragma once

#include "engine/ParameterApply.h"

namespace apply_steps {

// The tempo the MIDI router runs at: delay times, beats per second and both timbres' LFO rates.
void clockTempo(ApplyContext& context);
// Both timbres' LFO rates that the steps before asked for (see lfoRateDue).
void lfoRates(ApplyContext& context);
// The arpeggiator's and the sequencer's division knobs and division types.
void arpClockDiv(ApplyContext& context);
void seqClockDiv(ApplyContext& context);
void arpClockDivType(ApplyContext& context);
void seqClockDivType(ApplyContext& context);

}  // namespace apply_steps
