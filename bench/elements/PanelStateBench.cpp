// The engine's per-period scan of every element's changed flags.
#include <benchmark/benchmark.h>

#include <memory>

#include "elements/PanelState.h"

namespace {

// Each comparison adds 0 or 1; a negative changedTimbres() means neither timbre changed. Returning
// the sum gives the callers a result to keep alive, so the scan cannot be optimised away.
int scanChanged(const PanelState& panel) {
    int changed = 0;
    for (const PerTimbreElement* e : panel.perTimbreElements_) changed += e->changedTimbres() >= 0;
    for (const GlobalElement* e : panel.globalElements_) changed += e->isChanged();
    return changed;
}

void BM_ChangedFlagScanQuiet(benchmark::State& state) {
    auto panel = std::make_unique<PanelState>();
    // Both lists are cleared before timing. The scan only reads the flags, so this quiet state
    // lasts through every iteration.
    for (PerTimbreElement* e : panel->perTimbreElements_) e->markChanged(TIMBRE_NONE);
    for (GlobalElement* e : panel->globalElements_) e->clearChanged();
    for (auto _ : state) benchmark::DoNotOptimize(scanChanged(*panel));
    state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(panel->elements_.size()));
}
BENCHMARK(BM_ChangedFlagScanQuiet);

void BM_ChangedFlagScanAllChanged(benchmark::State& state) {
    auto panel = std::make_unique<PanelState>();
    // Raised once for both timbres of each per-timbre element; nothing in the loop lowers the
    // flags again.
    for (PerTimbreElement* e : panel->perTimbreElements_) e->markBothChanged();
    for (auto _ : state) benchmark::DoNotOptimize(scanChanged(*panel));
    state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(panel->elements_.size()));
}
BENCHMARK(BM_ChangedFlagScanAllChanged);

}  // namespace
