// The encoder's push and turn: the push goes to the user interface, the turn increments the
// element the user interface has focused (in both timbres under linked edit).
#include <array>

#include "elements/PanelState.h"
#include "engine/PylonSoundengine.h"

namespace {

// The slot (0 to 15) a modulation-map element belongs to, or -1.
int modMapSlotOf(PanelState& p, const BaseElement* e) {
    if (p.modMapElements_.find(const_cast<BaseElement*>(e)) == p.modMapElements_.end()) return -1;
    for (int slot = 0; slot < MOD_MAP_SLOTS; ++slot) {
        const auto s = static_cast<std::size_t>(slot);
        const std::array<const BaseElement*, 10> elements = {
            &p.modMapSource[s],   &p.modMapController[s],        &p.modMapControllerAmount[s],
            &p.modMapFunction[s], &p.modMapFunctionParameter[s], &p.modMapFunctionDest[s],
            &p.modMapDest[s],     &p.modMapFunctionDepth[s],     &p.modMapSolo[s],
            &p.modMapMute[s]};
        for (const BaseElement* x : elements)
            if (x == e) return slot;
    }
    return -1;
}

}  // namespace

void PylonSoundengine::applyEncoderPress() {
    if (panelState_.encoderButtonChanged_ == 0) return;
    callbacks_.encoderPressCallback_(panelState_.encoderButton_ != 0);
    panelState_.encoderButtonChanged_ = 0;
}

void PylonSoundengine::applyEncoderTurn() {
    Panel360Pot& pot = panelState_.endlessPot;
    if (!pot.isChanged()) return;
    pot.clearChanged();
    const float delta = pot.value_;
    BaseElement* target = encoderTarget_.load();
    if (target == nullptr) return;  // nothing focused: the turn is dropped

    // A linked edit of a slot whose timbres differ starts from the displayed timbre's slot.
    PanelState& p = panelState_;
    if (p.linkedEdit_) {
        const int slot = modMapSlotOf(p, target);
        if (slot >= 0 && p.modMapSlotDiffers_[static_cast<std::size_t>(slot)].exchange(0) != 0) {
            const int shown = p.displayTimbre_;
            if (shown == TIMBRE_A) p.copyModMapSlot(TIMBRE_A, TIMBRE_B, slot, slot);
            if (shown == TIMBRE_B) p.copyModMapSlot(TIMBRE_B, TIMBRE_A, slot, slot);
        }
    }
    target->increment(delta);
    target->changeOrigin_ = ORIGIN_PANEL;
    target->touched_ = 1;
}
