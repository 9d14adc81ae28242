// Apply steps of the patch recall, the timbre arrangement, the voice split and the encoder.
#pragma once

#include "engine/ParameterApply.h"

namespace apply_steps {

// After a recall into the elements: the recalled split stands, panel mode ends, the stored
// display timbre and linked edit return, both wheels go to rest.
void patchRecall(ApplyContext& context);
// The second recall signal: only the button callback.
void recallNotice(ApplyContext& context);
// The timbre button: follow the displayed timbre.
void timbreEdit(ApplyContext& context);
void timbreSplit(ApplyContext& context);
void timbreStack(ApplyContext& context);
// The voice counts, A then B: each clamps the other to a total of 8 and reassigns the voices.
void voiceCounts(ApplyContext& context);
void dynamicVoiceAllocation(ApplyContext& context);
void encoderPress(ApplyContext& context);
void encoderTurn(ApplyContext& context);

}  // namespace apply_steps
