#include "engine/ApplyModMapSlots.h"

#include <atomic>
#include <cstdint>

#include "dsp/Lanes.h"
#include "elements/PanelState.h"
#include "elements/ValueCurves.h"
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

// An element's two changed flags, read once (A first, as changedTimbres() does).
struct Changed {
    bool a;
    bool b;
    bool any() const { return a || b; }
    // As changedTimbres() for the flags read.
    int code() const { return a && b ? TIMBRE_BOTH : (a ? TIMBRE_A : TIMBRE_B); }
};

Changed changedOf(const PerTimbreElement& element) {
    return {element.isChanged(TIMBRE_A), element.isChanged(TIMBRE_B)};
}

// Calls f(timbre) for each flagged timbre, A first; the timbre is a constant in each call.
template <class F>
void forTimbres(Changed changed, F&& f) {
    if (changed.a) f(TIMBRE_A);
    if (changed.b) f(TIMBRE_B);
}

void clearBoth(PerTimbreElement& element) {
    element.changedA_.store(0, std::memory_order_release);
    element.changedB_.store(0, std::memory_order_release);
}

// What one slot's step works on: the engine's two callbacks and both timbres' slot records.
struct SlotStep {
    PylonSoundengine& engine;
    ModMapSlot& slotA;
    ModMapSlot& slotB;
    int slot;

    ModMapSlot& record(int timbre) const { return timbre == TIMBRE_B ? slotB : slotA; }
    void report(int change) const {
        engine.callbacks_.modMapChangeCallback_(static_cast<ModMapChange>(change));
    }
    void button(BaseElement& element) const { engine.callbacks_.anyButtonCallback_(&element); }
};

// A selector index beyond its list, as a damaged patch may leave it, is none in the slot table.
std::uint8_t inList(int index, int count) {
    return static_cast<std::uint8_t>(index < count ? index : 0);
}

// A changed selector's index copied into one byte field of the slot, with the button callback.
template <std::atomic<std::uint8_t> ModMapSlot::*FIELD, int CHANGE, int COUNT>
void copySelector(const SlotStep& step, VirtualIncDec& selector) {
    const Changed changed = changedOf(selector);
    if (!changed.any()) return;
    step.button(selector);
    forTimbres(changed, [&](int t) {
        (step.record(t).*FIELD).store(inList(selector.index(t), COUNT), RELAXED);
        step.report(CHANGE);
    });
    clearBoth(selector);
}

// A changed amount knob's display values, rounded, into one float field of the slot; no button
// callback. Both timbres' values are taken before the first report, as one pair. The display
// value is the virtual knob's (nothing overrides it), inlined.
template <std::atomic<float> ModMapSlot::*FIELD, int CHANGE>
void copyAmount(const SlotStep& step, VirtualKnob& knob) {
    const Changed changed = changedOf(knob);
    if (!changed.any()) return;
    const std::array<float, 2> stored = modMapStoredAmounts(knob.toDisplay(knob.value(TIMBRE_A)),
                                                            knob.toDisplay(knob.value(TIMBRE_B)));
    forTimbres(changed, [&](int t) {
        (step.record(t).*FIELD).store(stored[static_cast<std::size_t>(t)], RELAXED);
        step.report(CHANGE);
    });
    clearBoth(knob);
}

// Whether, for each flagged timbre, depth plus controller amount already lies within -1..1
// (or is not a number), so the limit rewrites nothing: both knobs' display values of both
// timbres in one set of lanes, with the linear curve's own arithmetic. Other curves say no.
bool sumsWithinLimits(const VirtualKnob& amount, const VirtualKnob& depth, bool a, bool b) {
    if (amount.range_.curve != &linearCurve || depth.range_.curve != &linearCurve) return false;
    using Orvo::FloatLanes;
    const KnobRange& ra = amount.range_;
    const KnobRange& rd = depth.range_;
    const FloatLanes value = {amount.valueA_, amount.valueB_, depth.valueA_, depth.valueB_};
    const FloatLanes low = {ra.min, ra.min, rd.min, rd.min};
    const float spanA = ra.max - ra.min;
    const float spanD = rd.max - rd.min;
    const FloatLanes display = low + FloatLanes{spanA, spanA, spanD, spanD} * value;
    const FloatLanes sum = display + __builtin_shufflevector(display, display, 2, 3, 0, 1);
    const Orvo::IntLanes outside = (sum > 1.0f) | (sum < -1.0f);
    return !((a && outside[0] != 0) || (b && outside[1] != 0));
}

// Steps 5 and 6: a per-voice source (or controller) under a global destination jumps to the
// keyboard (while its row was none) or to none, then the hidden row follows it.
void deriveRow(const SlotStep& step, VirtualIncDec& selector, VirtualIncDec& row,
               VirtualIncDec& dest) {
    forTimbres(changedOf(selector), [&](int t) {
        int s = selector.index(t);
        const bool global = modMapDestIsGlobal(dest.index(t));
        if (isPerVoiceSource(s) && global) {
            s = row.index(t) == 0 ? modIndex(Source::Kb) : modIndex(Source::None);
            selector.setIndex(t, s);
        }
        row.setIndex(t, modMapSlotSourceRow(s, global, step.slot, t));
    });
    clearBoth(selector);
}

void applySlot(PylonSoundengine& e, int slot) {
    PanelState& p = e.panelState_;
    const auto n = static_cast<std::size_t>(slot);
    ModMapPool& map = e.modulation_.modMap_;
    const SlotStep step{e, map.slotTable(TIMBRE_A).slots_[n], map.slotTable(TIMBRE_B).slots_[n],
                        slot};
    VirtualIncDec& source = p.modMapSource[n];
    VirtualIncDec& controller = p.modMapController[n];
    VirtualIncDec& function = p.modMapFunction[n];
    VirtualIncDec& functionDest = p.modMapFunctionDest[n];
    VirtualIncDec& dest = p.modMapDest[n];

    // 1, 2: depth plus controller amount stay within -1..1; the rewritten knob stays flagged.
    VirtualKnob& controllerAmount = p.modMapControllerAmount[n];
    VirtualKnob& depth = p.modMapFunctionDepth[n];
    const Changed amountChanged = changedOf(controllerAmount);
    const Changed depthChanged = changedOf(depth);
    if (!sumsWithinLimits(controllerAmount, depth, amountChanged.a || depthChanged.a,
                          amountChanged.b || depthChanged.b)) {
        forTimbres(amountChanged,
                   [&](int t) { apply_helpers::limitPair(controllerAmount, depth, t); });
        forTimbres(changedOf(depth),
                   [&](int t) { apply_helpers::limitPair(depth, controllerAmount, t); });
    }

    // 3: two-input functions always apply at the destination.
    forTimbres(changedOf(function), [&](int t) {
        const bool twoInputs = isTwoInputFunction(function.index(t));
        const bool atDest = functionDest.index(t) == modIndex(FunctionDest::Dest);
        if (twoInputs != atDest)
            functionDest.setIndex(t,
                                  modIndex(twoInputs ? FunctionDest::Dest : FunctionDest::Source));
    });

    // 4: a global destination drops per-voice sources; both rows are derived anew.
    const Changed destChanged = changedOf(dest);
    if (destChanged.any()) {
        forTimbres(destChanged, [&](int t) {
            const int d = dest.index(t);
            if (modMapDestIsGlobal(d)) {
                if (isPerVoiceSource(source.index(t))) source.setIndex(t, 0);
                if (isPerVoiceSource(controller.index(t))) controller.setIndex(t, 0);
            }
            step.record(t).destRow_.store(inList(d, MOD_DEST_ROWS), RELAXED);
        });
        source.markChanged(destChanged.code());
        controller.markChanged(destChanged.code());
        clearBoth(dest);
        step.report(4);
    }

    // 5, 6.
    deriveRow(step, source, p.modMapSourceRow[n], dest);
    deriveRow(step, controller, p.modMapControllerRow[n], dest);

    // 7 to 10.
    copySelector<&ModMapSlot::sourceRow_, 0, MOD_SOURCE_ROWS>(step, p.modMapSourceRow[n]);
    copySelector<&ModMapSlot::controllerRow_, 1, MOD_SOURCE_ROWS>(step, p.modMapControllerRow[n]);
    copySelector<&ModMapSlot::function_, 2, MOD_FUNCTION_COUNT>(step, function);
    copySelector<&ModMapSlot::functionDest_, 3, MOD_FUNCTION_DEST_COUNT>(step, functionDest);

    // 11 to 13.
    copyAmount<&ModMapSlot::controllerAmount_, 5>(step, controllerAmount);
    copyAmount<&ModMapSlot::functionParameter_, 6>(step, p.modMapFunctionParameter[n]);
    copyAmount<&ModMapSlot::depth_, 7>(step, depth);

    // 14, 15.
    VirtualToggle& mute = p.modMapMute[n];
    const Changed muteChanged = changedOf(mute);
    if (muteChanged.any()) {
        step.button(mute);
        forTimbres(muteChanged, [&](int t) {
            step.record(t).mute_.store(mute.state(t) != 0 ? 1 : 0, RELAXED);
            step.report(8);
        });
        clearBoth(mute);
    }
    VirtualToggle& solo = p.modMapSolo[n];
    const Changed soloChanged = changedOf(solo);
    if (soloChanged.any()) {
        step.button(solo);
        forTimbres(soloChanged, [&](int t) {
            map.setSlotSolo(t, slot, solo.state(t) != 0);
            step.report(9);
        });
        clearBoth(solo);
    }
}

}  // namespace

void modMapSlots(ApplyContext& context) {
    for (int slot = 0; slot < MOD_MAP_SLOTS; ++slot) applySlot(context.engine, slot);
}

}  // namespace apply_steps
