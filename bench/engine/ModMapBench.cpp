// One block of both timbres' modulation maps for eight voices, every slot of both tables in use.
// The period is 1 ms, so "period_fraction" is the share of it that one block takes.
#include <benchmark/benchmark.h>

#include "tests/engine/ModMapRig.h"

namespace {

void fullModulationMaps(benchmark::State& state) {
    auto rig = modmaprig::makeRig();
    for (int v = 0; v < ENGINE_VOICES; ++v) {
        for (int row = 1; row < MOD_SOURCE_ROWS; ++row) {
            for (float& x : rig->block->sourceRow(v, row)) x = 0.001f * static_cast<float>(row + v);
        }
    }
    // Every slot routed, shaped on one side or both, with a controller, most per-voice.
    for (int t = 0; t < 2; ++t) {
        for (int n = 0; n < MOD_MAP_SLOTS; ++n) {
            ModMapSlotValues s;
            s.source = 1 + (n * 7 + t) % (MOD_SOURCE_COUNT - 1);
            s.controller = 1 + (n * 3) % (MOD_SOURCE_COUNT - 1);
            s.dest = n == 15 ? modIndex(ModMapDest::DelayMix) : 1 + (n * 3 + t) % 48;
            s.function = n % MOD_FUNCTION_COUNT;
            s.functionDest = 1 + n % 4;
            s.depth = 0.5f;
            s.controllerAmount = 0.25f;
            s.functionParameter = 0.6f;
            rig->pool.setSlot(t, n, s);
        }
    }
    for (auto _ : state) {
        rig->pool.processBlock(*rig->block);
        benchmark::DoNotOptimize(rig->block->destinations.data());
        benchmark::ClobberMemory();
    }
    state.counters["period_fraction"] =
        benchmark::Counter(static_cast<double>(state.iterations()) * 1e-3,
                           benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(fullModulationMaps);

}  // namespace
