// Start-up load of the whole library: 256 patches and 256 sequences, full files on disk.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>

#include "elements/PanelState.h"
#include "platform/DataRoot.h"
#include "sequencer/SeqManager.h"
#include "storage/PatchLoader.h"
#include "storage/PatchManager.h"
#include "tests/support/FullLibrary.h"

namespace {

// A data root holding a full library, built once for every benchmark of the program.
struct Library {
    Library() {
        panel = std::make_unique<PanelState>();
        panel->changedElementCallback_ = [](BaseElement*) {};
    }
    testsupport::FullLibraryRoot root{"pylon-bench"};
    std::unique_ptr<PanelState> panel;
};

Library& library() {
    static Library lib;
    return lib;
}

// CPU time of every thread of the process, in milliseconds: the loads run on all cores, and
// the benchmark's own CPU column counts the calling thread only.
double processCpuMs() {
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) * 1e3 + static_cast<double>(t.tv_nsec) * 1e-6;
}

// Runs the body once per iteration and reports the process CPU time per load.
template <class Body>
void measure(benchmark::State& state, Body body) {
    double cpu = 0.0;
    for (auto _ : state) {
        const double start = processCpuMs();
        body();
        cpu += processCpuMs() - start;
    }
    state.counters["all_threads_cpu_ms"] = cpu / static_cast<double>(state.iterations());
}

void loadPatches() {
    storage::PatchManager patches(*library().panel);
    storage::loadPatchLibrary(patches);
    benchmark::DoNotOptimize(patches.patchNames_[255]);
}

void loadSequences(SeqBanks& banks) {
    SeqManager manager;
    manager.loadLibrary(banks);
    benchmark::DoNotOptimize(banks[15].sequences[15].Length);
}

void BM_LoadPatchLibrary(benchmark::State& state) {
    library();
    measure(state, loadPatches);
}
BENCHMARK(BM_LoadPatchLibrary)->Unit(benchmark::kMillisecond);

void BM_LoadSequenceLibrary(benchmark::State& state) {
    library();
    auto banks = std::make_unique<SeqBanks>();
    measure(state, [&] { loadSequences(*banks); });
}
BENCHMARK(BM_LoadSequenceLibrary)->Unit(benchmark::kMillisecond);

// As at start-up: the two loaders on two threads at once.
void BM_LoadWholeLibraryOnTwoThreads(benchmark::State& state) {
    library();
    auto banks = std::make_unique<SeqBanks>();
    measure(state, [&] {
        std::thread sequences([&] { loadSequences(*banks); });
        loadPatches();
        sequences.join();
    });
}
BENCHMARK(BM_LoadWholeLibraryOnTwoThreads)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
