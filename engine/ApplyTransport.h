// Apply steps of the sequencer's transport buttons: PLAY, REC and ADV.
#pragma once

#include "engine/ParameterApply.h"

namespace apply_steps {

// Asks the router to start or stop the sequencer, each press.
void seqPlay(ApplyContext& context);
// Recording on and off (SHIFT: the blinking kind), or with INIT held the recorded notes undone.
void seqRec(ApplyContext& context);
// Steps the sequence (backward with SHIFT); the release ends the notes the press started.
void seqAdv(ApplyContext& context);

}  // namespace apply_steps
