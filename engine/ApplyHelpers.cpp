#include "engine/ApplyHelpers.h"

#include "elements/PanelProcessor.h"
#include "elements/PanelState.h"
#include "engine/PylonSoundengine.h"

namespace {

// Display value of a slot knob: a virtual knob's (nothing overrides it), inlined.
float slotKnobUnits(VirtualKnob& knob, int timbre) {
    return knob.toDisplay(knob.value(timbre));
}

// Rewrites `adjusted` so that its value plus `other`'s stays within -1..1.
void limitPair(VirtualKnob& adjusted, VirtualKnob& other, int timbre) {
    const float a = slotKnobUnits(adjusted, timbre);
    const float o = slotKnobUnits(other, timbre);
    if (a + o > 1.0f)
        adjusted.setUnitValue(timbre, 1.0f - o);
    else if (a + o < -1.0f)
        adjusted.setUnitValue(timbre, -1.0f - o);
}

bool validSlot(int slot, int timbre) {
    return slot >= 0 && slot < MOD_MAP_SLOTS && (timbre == TIMBRE_A || timbre == TIMBRE_B);
}

}  // namespace

namespace apply_helpers {

void limitModControllerAmount(PylonSoundengine& engine, int slot, int timbre) {
    if (!validSlot(slot, timbre)) return;
    PanelState& p = engine.panelState_;
    const auto s = static_cast<std::size_t>(slot);
    limitPair(p.modMapControllerAmount[s], p.modMapFunctionDepth[s], timbre);
}

void limitModDepth(PylonSoundengine& engine, int slot, int timbre) {
    if (!validSlot(slot, timbre)) return;
    PanelState& p = engine.panelState_;
    const auto s = static_cast<std::size_t>(slot);
    limitPair(p.modMapFunctionDepth[s], p.modMapControllerAmount[s], timbre);
}

void applySharedPot(PylonSoundengine& engine, GlobalPanelKnob& pot, GlobalVirtualKnob& global,
                    BaseKnob& perTimbre, float value, float position) {
    BaseElement* written = nullptr;
    if (engine.sharedPotsGlobal_ == 1) {
        global.setValue(value);
        global.panelPosition_ = position;
        written = &global;
    } else {
        const int t = engine.panelProcessor_.editTimbre_;
        perTimbre.setTimbreValue(t, value);
        if (t == TIMBRE_A || t == TIMBRE_BOTH) perTimbre.panelPositionA_ = position;
        if (t == TIMBRE_B || t == TIMBRE_BOTH) perTimbre.panelPositionB_ = position;
        written = &perTimbre;
    }
    written->changeOrigin_ = pot.changeOrigin_;
    written->touched_ = 1;
}

}  // namespace apply_helpers
