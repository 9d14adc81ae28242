// Apply step of the 16 modulation-map slots: keeps each slot's elements consistent and copies
// them, timbre by timbre, into the slot tables the modulation thread reads.
#pragma once

#include "engine/ParameterApply.h"

class PylonSoundengine;

namespace apply_steps {

// Slots 1 to 16 in order, every field of a slot in its fixed order.
void modMapSlots(ApplyContext& context);

// The slot's float fields (rounded to four decimals) and solo flag of one timbre, each followed
// by its change report. Slot 0..15, timbre 0 or 1; anything else does nothing.
void setSlotDepth(PylonSoundengine& engine, int slot, int timbre, float value);
void setSlotControllerAmount(PylonSoundengine& engine, int slot, int timbre, float value);
void setSlotFunctionParameter(PylonSoundengine& engine, int slot, int timbre, float value);
void setSlotSolo(PylonSoundengine& engine, int slot, int timbre, bool solo);

}  // namespace apply_steps
