// Helpers the apply pass's rules and slot step call: the mod-map amount limits and the shared
// panel pots that drive either a per-timbre element or a global one.
#pragma once

#include "elements/Knob.h"

class PylonSoundengine;
class GlobalPanelKnob;
class GlobalVirtualKnob;

namespace apply_helpers {

// Rewrites `adjusted` of timbre 0 or 1 so that its display value plus `other`'s stays within
// -1..1. Inline: the slot step runs it twice a slot and timbre. The display value is the virtual
// knob's (nothing overrides it).
inline void limitPair(VirtualKnob& adjusted, VirtualKnob& other, int timbre) {
    const float a = adjusted.toDisplay(adjusted.value(timbre));
    const float o = other.toDisplay(other.value(timbre));
    if (a + o > 1.0f)
        adjusted.setUnitValue(timbre, 1.0f - o);
    else if (a + o < -1.0f)
        adjusted.setUnitValue(timbre, -1.0f - o);
}

// A shared pot's value goes to the global target while the pots drive the global LFOs and
// envelopes, else to the per-timbre target of the panel's edit timbre(s).
void applySharedPot(PylonSoundengine& engine, GlobalPanelKnob& pot, GlobalVirtualKnob& global,
                    BaseKnob& perTimbre, float value, float position);

}  // namespace apply_helpers
