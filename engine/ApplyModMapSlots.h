// Apply step of the 16 modulation-map slots: keeps each slot's elements consistent and copies
// them, timbre by timbre, into the slot tables the modulation thread reads.
#pragma once

#include "engine/ParameterApply.h"

class PylonSoundengine;

namespace apply_steps {

// Slots 1 to 16 in order, every field of a slot in its fixed order.
void modMapSlots(ApplyContext& context);

}  // namespace apply_steps
