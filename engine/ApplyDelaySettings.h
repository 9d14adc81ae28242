// Apply steps of the delay's settings (sync, link, character, filters, send, output mixes)
// and of the output low cut.
#pragma once

#include "engine/ParameterApply.h"

namespace apply_steps {

// "DELAY SYNC", "DELAY LINK".
void delaySyncAndLink(ApplyContext& context);
// "DELAY TIMBRE A", "DELAY TIMBRE B": each timbre's delay routing.
void delayTimbres(ApplyContext& context);
// From the sync type to the time mode.
void delayCharacterSettings(ApplyContext& context);
// From the diffusion to the headphone mix.
void delayMixSettings(ApplyContext& context);
// "12bit" or "16bit" delay resolution.
void delayResolution(ApplyContext& context);
// "OUTPUT LOW CUT".
void outputLowCut(ApplyContext& context);

}  // namespace apply_steps
