// Quick assign: an armed modulation-map slot takes the destination of the next knob turned.
#include <array>
#include <cmath>

#include "contracts/Timbres.h"
#include "elements/GlobalKnob.h"
#include "elements/PanelState.h"
#include "engine/ModMapPool.h"
#include "engine/TimbreVoiceGroup.h"

namespace {

bool slotInRange(int slot) {
    return slot >= 0 && slot < MOD_MAP_SLOTS;
}

int pendingSlot(const ModMapSlotTable* table) {
    return table != nullptr ? table->quickAssignSlot_.load(std::memory_order_acquire) : -1;
}

// The armed case of quickAssignKnob, out of line so that the usual unarmed return saves and
// restores no registers.
[[gnu::noinline]] int quickAssignArmed(ModMapPool& pool,
                                       const std::array<TimbreVoiceGroup*, 2>& groups, int target,
                                       int destination, float knobValue) {
    int result = 0;
    for (int timbre : {0, 1}) {
        if (target != timbre && target != 2) continue;
        const int slot = pendingSlot(&pool.slotTable(timbre));
        if (!slotInRange(slot)) continue;
        TimbreVoiceGroup& group = *groups[static_cast<std::size_t>(timbre)];
        group.quickAssignDestination(destination, knobValue);
        // A global destination cannot follow a per-voice source: the slot takes its global twin.
        VirtualIncDec& source = pool.panel().modMapSource[static_cast<std::size_t>(slot)];
        const int current = source.index(group.timbre_);
        if (current >= modIndex(ModMapSource::Lfo1Uni) &&
            current <= modIndex(ModMapSource::VcaEnv)) {
            source.setIndex(group.assignTimbres(slot), modMapGlobalSource(current));
        }
        result = 1;
    }
    return result;
}

}  // namespace

void TimbreVoiceGroup::quickAssignDestination(int destination, float knobValue) {
    const int slot = pendingSlot(modMapSlots_);
    if (!slotInRange(slot)) return;
    const auto n = static_cast<std::size_t>(slot);
    VirtualIncDec& dest = panelState_.modMapDest[n];
    const int current = dest.index(timbre_);
    if (current != destination) restoreModDestination(current);
    if (destination >= 0 && destination < dest.count_)
        dest.setIndex(assignTimbres(slot), destination);
    panelState_.modMapFunctionDepth[n].setTimbreValue(timbre_, knobValue);
}

int TimbreVoiceGroup::assignTimbres(int slot) const {
    // Both edited: one write serves both timbres only where the other one waits on the same
    // slot; a slot of that number holding another route of the other timbre is left alone (its
    // own group fills its own waiting slot). Otherwise the group's own timbre.
    if (editMode_ != TIMBRE_BOTH || modMapPool_ == nullptr) return timbre_;
    return pendingSlot(&modMapPool_->slotTable(1 - timbre_)) == slot ? TIMBRE_BOTH : timbre_;
}

void TimbreVoiceGroup::restoreModDestination(int destination) {
    if (modMapPool_ == nullptr || destination < 0 || destination >= MOD_DEST_ROWS) return;
    const float units = restoreValues_[static_cast<std::size_t>(destination)];
    if (std::isnan(units)) return;
    BaseElement* knob = modMapPool_->destinationKnob(destination);
    if (modMapDestIsGlobal(destination)) {
        if (auto* global = dynamic_cast<GlobalBaseKnob*>(knob)) global->setUnitValue(units);
    } else if (auto* perTimbre = dynamic_cast<BaseKnob*>(knob)) {
        perTimbre->recallUnitValue(timbre_, units);
    }
}

void TimbreVoiceGroup::clearModMapSlot() {
    const int slot = pendingSlot(modMapSlots_);
    if (!slotInRange(slot)) return;
    const int former = panelState_.modMapDest[static_cast<std::size_t>(slot)].index(timbre_);
    panelState_.initModMapSlot(timbre_, slot);
    if (modMapPool_ != nullptr)
        modMapPool_->setQuickAssignSlot(timbre_, -1);
    else
        modMapSlots_->quickAssignSlot_.store(-1, std::memory_order_release);
    restoreModDestination(former);
}

int ModMapPool::quickAssignKnob(int destination, float knobValue) {
    const int target = quickAssignTarget_.load(std::memory_order_acquire);
    // Nothing armed (the usual case, every global knob change): neither timbre would be visited.
    if (target != 0 && target != 1 && target != 2) return 0;
    return quickAssignArmed(*this, groups_, target, destination, knobValue);
}

int ModMapPool::firstFreeSlot(int timbre) {
    const ModMapSlotTable& table = slotTable(timbre);
    for (int i = 0; i < MOD_MAP_SLOTS; ++i) {
        const ModMapSlot& s = table.slots_[static_cast<std::size_t>(i)];
        const int functionDest = s.functionDest_.load(std::memory_order_relaxed);
        if (s.sourceRow_.load(std::memory_order_relaxed) == 0 &&
            s.controllerRow_.load(std::memory_order_relaxed) == 0 &&
            s.function_.load(std::memory_order_relaxed) == 0 && functionDest <= 1 &&
            s.destRow_.load(std::memory_order_relaxed) == 0 &&
            s.depth_.load(std::memory_order_relaxed) == 0.0f &&
            s.controllerAmount_.load(std::memory_order_relaxed) == 0.0f &&
            s.functionParameter_.load(std::memory_order_relaxed) == 0.0f) {
            return i;
        }
    }
    return -1;
}

void ModMapPool::setQuickAssignSlot(int timbre, int slot) {
    slotTable(timbre).quickAssignSlot_.store(slot, std::memory_order_release);
    const bool a = slotInRange(pendingSlot(&slotTable(0)));
    const bool b = slotInRange(pendingSlot(&slotTable(1)));
    quickAssignTarget_.store(a && b ? 2 : a ? 0 : b ? 1 : -1, std::memory_order_release);
}

void ModMapPool::clearPendingAssign(int editTimbre) {
    for (int timbre : {0, 1}) {
        if (editTimbre == timbre || editTimbre == 2)
            groups_[static_cast<std::size_t>(timbre)]->clearModMapSlot();
    }
}
