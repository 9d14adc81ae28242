// Helpers the apply pass's rules and slot step call: the mod-map amount limits and the shared
// panel pots that drive either a per-timbre element or a global one.
#pragma once

class PylonSoundengine;
class GlobalPanelKnob;
class GlobalVirtualKnob;
class BaseKnob;

namespace apply_helpers {

// Keeps a slot's depth plus controller amount within -1..1 by rewriting the controller
// amount (or the depth) of timbre 0 or 1; a sum of exactly 1 or -1 stands. Slots 0..15.
void limitModControllerAmount(PylonSoundengine& engine, int slot, int timbre);
void limitModDepth(PylonSoundengine& engine, int slot, int timbre);

// A shared pot's value goes to the global target while the pots drive the global LFOs and
// envelopes, else to the per-timbre target of the panel's edit timbre(s).
void applySharedPot(PylonSoundengine& engine, GlobalPanelKnob& pot, GlobalVirtualKnob& global,
                    BaseKnob& perTimbre, float value, float position);

}  // namespace apply_helpers
