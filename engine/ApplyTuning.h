// Apply steps of the tuning and the aftertouch response: the temperature compensation,
// "TEMPERATURE", "GLOBAL TUNE" and "AFTERTOUCH SENSITIVITY".
#pragma once

#include "engine/ParameterApply.h"

namespace apply_steps {

// One step of the offset pass on every pass; then a new temperature retargets it; then the
// global tune reaches the voices and the user interface.
void tuning(ApplyContext& context);
// The aftertouch sensor's calibration points by sensitivity; told to the user interface.
void aftertouchSensitivity(ApplyContext& context);

}  // namespace apply_steps
