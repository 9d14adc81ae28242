/*
 * Passes a shared pot's move on to the element it currently stands for, global or per timbre, and
 * marks that element as touched with the pot's origin.
 */
#include "engine/ApplyHelpers.h"

#include "elements/PanelProcessor.h"
#include "elements/PanelState.h"
#include "engine/PylonSoundengine.h"

namespace apply_helpers {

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
    // The origin travels with the value, so a MIDI move of the pot still counts as MIDI at the
    // target.
    written->changeOrigin_ = pot.changeOrigin_;
    written->touched_ = 1;
}

}  // namespace apply_helpers
