#include "engine/ApplyModMapSlots.h"

#include <atomic>
#include <cstdint>

#include "elements/PanelState.h"
#include "engine/ApplyHelpers.h"
#include "engine/PylonSoundengine.h"

namespace apply_steps {
namespace {

using Source = ModMapSource;
using Function = ModMapFunction;
using FunctionDest = ModMapFunctionDest;

constexpr auto RELAXED = std::memory_order_relaxed;

// Per-voice sources cannot feed a global destination.
bool isPerVoiceSource(int s) {
    return s >= modIndex(Source::Lfo1Uni) && s <= modIndex(Source::VcaEnv);
}

bool isTwoInputFunction(int f) {
    return f >= modIndex(Function::Max) && f <= modIndex(Function::Multiply);
}

bool validSlot(int slot, int timbre) {
    return slot >= 0 && slot < MOD_MAP_SLOTS && (timbre == TIMBRE_A || timbre == TIMBRE_B);
}

// Calls f(timbre) for each timbre a changedTimbres() code names, A first.
template <class F>
void forTimbres(int code, F&& f) {
    if (code == TIMBRE_A || code == TIMBRE_BOTH) f(TIMBRE_A);
    if (code == TIMBRE_B || code == TIMBRE_BOTH) f(TIMBRE_B);
}

void report(PylonSoundengine& e, int change) {
    e.callbacks_.modMapChangeCallback_(static_cast<ModMapChange>(change));
}

ModMapSlot& slotOf(PylonSoundengine& e, int timbre, std::size_t n) {
    return e.modulation_.modMap_.slotTable(timbre).slots_[n];
}

void clearBoth(PerTimbreElement& element) {
    element.clearChanged(TIMBRE_A);
    element.clearChanged(TIMBRE_B);
}

// A changed selector's index copied into one byte field of the slot, with the button callback.
void copySelector(PylonSoundengine& e, std::size_t n, VirtualIncDec& selector,
                  std::atomic<std::uint8_t> ModMapSlot::*field, int change) {
    const int code = selector.changedTimbres();
    if (code == TIMBRE_NONE) return;
    e.callbacks_.anyButtonCallback_(&selector);
    forTimbres(code, [&](int t) {
        (slotOf(e, t, n).*field).store(selector.index(t), RELAXED);
        report(e, change);
    });
    clearBoth(selector);
}

// A changed amount knob's display values handed to a slot setter; no button callback. The
// display value is the virtual knob's (nothing overrides it), inlined.
template <void (*SETTER)(PylonSoundengine&, int, int, float)>
void copyAmount(PylonSoundengine& e, int slot, VirtualCoarseFineKnob& knob) {
    const int code = knob.changedTimbres();
    if (code == TIMBRE_NONE) return;
    const float values[2] = {knob.toDisplay(knob.value(TIMBRE_A)),
                             knob.toDisplay(knob.value(TIMBRE_B))};
    forTimbres(code, [&](int t) { SETTER(e, slot, t, values[t]); });
    clearBoth(knob);
}

// Steps 5 and 6: a per-voice source (or controller) under a global destination jumps to the
// keyboard (while its row was none) or to none, then the hidden row follows it.
void deriveRow(int slot, VirtualIncDec& selector, VirtualIncDec& row, VirtualIncDec& dest) {
    forTimbres(selector.changedTimbres(), [&](int t) {
        int s = selector.index(t);
        const int d = dest.index(t);
        if (isPerVoiceSource(s) && modMapDestIsGlobal(d)) {
            s = row.index(t) == 0 ? modIndex(Source::Kb) : modIndex(Source::None);
            selector.setIndex(t, s);
        }
        row.setIndex(t, modMapSourceRow(s, d, slot, t));
    });
    clearBoth(selector);
}

void applySlot(PylonSoundengine& e, int slot) {
    PanelState& p = e.panelState_;
    const auto n = static_cast<std::size_t>(slot);
    VirtualIncDec& source = p.modMapSource[n];
    VirtualIncDec& controller = p.modMapController[n];
    VirtualIncDec& function = p.modMapFunction[n];
    VirtualIncDec& functionDest = p.modMapFunctionDest[n];
    VirtualIncDec& dest = p.modMapDest[n];

    // 1, 2: depth plus controller amount stay within -1..1; the rewritten knob stays flagged.
    VirtualKnob& controllerAmount = p.modMapControllerAmount[n];
    VirtualKnob& depth = p.modMapFunctionDepth[n];
    forTimbres(controllerAmount.changedTimbres(),
               [&](int t) { apply_helpers::limitPair(controllerAmount, depth, t); });
    forTimbres(depth.changedTimbres(),
               [&](int t) { apply_helpers::limitPair(depth, controllerAmount, t); });

    // 3: two-input functions always apply at the destination.
    forTimbres(function.changedTimbres(), [&](int t) {
        const bool twoInputs = isTwoInputFunction(function.index(t));
        const bool atDest = functionDest.index(t) == modIndex(FunctionDest::Dest);
        if (twoInputs && !atDest) functionDest.setIndex(t, modIndex(FunctionDest::Dest));
        if (!twoInputs && atDest) functionDest.setIndex(t, modIndex(FunctionDest::Source));
    });

    // 4: a global destination drops per-voice sources; both rows are derived anew.
    const int destCode = dest.changedTimbres();
    if (destCode != TIMBRE_NONE) {
        forTimbres(destCode, [&](int t) {
            const int d = dest.index(t);
            if (modMapDestIsGlobal(d)) {
                if (isPerVoiceSource(source.index(t))) source.setIndex(t, 0);
                if (isPerVoiceSource(controller.index(t))) controller.setIndex(t, 0);
            }
            slotOf(e, t, n).destRow_.store(static_cast<std::uint8_t>(d), RELAXED);
        });
        source.markChanged(destCode);
        controller.markChanged(destCode);
        clearBoth(dest);
        report(e, 4);
    }

    // 5, 6.
    deriveRow(slot, source, p.modMapSourceRow[n], dest);
    deriveRow(slot, controller, p.modMapControllerRow[n], dest);

    // 7 to 10.
    copySelector(e, n, p.modMapSourceRow[n], &ModMapSlot::sourceRow_, 0);
    copySelector(e, n, p.modMapControllerRow[n], &ModMapSlot::controllerRow_, 1);
    copySelector(e, n, function, &ModMapSlot::function_, 2);
    copySelector(e, n, functionDest, &ModMapSlot::functionDest_, 3);

    // 11 to 13.
    copyAmount<setSlotControllerAmount>(e, slot, p.modMapControllerAmount[n]);
    copyAmount<setSlotFunctionParameter>(e, slot, p.modMapFunctionParameter[n]);
    copyAmount<setSlotDepth>(e, slot, p.modMapFunctionDepth[n]);

    // 14, 15.
    VirtualToggle& mute = p.modMapMute[n];
    const int muteCode = mute.changedTimbres();
    if (muteCode != TIMBRE_NONE) {
        e.callbacks_.anyButtonCallback_(&mute);
        forTimbres(muteCode, [&](int t) {
            slotOf(e, t, n).mute_.store(mute.state(t) != 0 ? 1 : 0, RELAXED);
            report(e, 8);
        });
        clearBoth(mute);
    }
    VirtualToggle& solo = p.modMapSolo[n];
    const int soloCode = solo.changedTimbres();
    if (soloCode != TIMBRE_NONE) {
        e.callbacks_.anyButtonCallback_(&solo);
        forTimbres(soloCode, [&](int t) { setSlotSolo(e, slot, t, solo.state(t) != 0); });
        clearBoth(solo);
    }
}

void setAmount(PylonSoundengine& e, int slot, int timbre, float value,
               std::atomic<float> ModMapSlot::*field, int change) {
    if (!validSlot(slot, timbre)) return;
    (slotOf(e, timbre, static_cast<std::size_t>(slot)).*field)
        .store(modMapStoredAmount(value), RELAXED);
    report(e, change);
}

}  // namespace

void modMapSlots(ApplyContext& context) {
    for (int slot = 0; slot < MOD_MAP_SLOTS; ++slot) applySlot(context.engine, slot);
}

void setSlotDepth(PylonSoundengine& engine, int slot, int timbre, float value) {
    setAmount(engine, slot, timbre, value, &ModMapSlot::depth_, 7);
}

void setSlotControllerAmount(PylonSoundengine& engine, int slot, int timbre, float value) {
    setAmount(engine, slot, timbre, value, &ModMapSlot::controllerAmount_, 5);
}

void setSlotFunctionParameter(PylonSoundengine& engine, int slot, int timbre, float value) {
    setAmount(engine, slot, timbre, value, &ModMapSlot::functionParameter_, 6);
}

void setSlotSolo(PylonSoundengine& engine, int slot, int timbre, bool solo) {
    if (!validSlot(slot, timbre)) return;
    engine.modulation_.modMap_.setSlotSolo(timbre, slot, solo);
    report(engine, 9);
}

}  // namespace apply_steps
