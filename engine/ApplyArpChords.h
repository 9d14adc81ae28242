// Apply steps of the arpeggiator's settings and of the chord-learn switches: each value is
// written whole into the arpeggiator's settings or the chord memory, read by the router thread
// and the chord-learn screen.
#pragma once

#include "engine/ParameterApply.h"

namespace apply_steps {

// From "FW/BW" to the rest-step pattern.
void arpSettings(ApplyContext& context);
// Staging on, clear staged notes.
void chordStaging(ApplyContext& context);
// Key-assign start and end.
void chordKeyAssign(ApplyContext& context);

}  // namespace apply_steps
