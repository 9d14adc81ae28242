// Start-up of the whole instrument on a root holding a full library (256 patches, 256
// sequences), and on an empty root for comparison: from the start of the bring-up to the
// engine's first period, without the power-up's half-second waits. Each iteration is a whole
// start and shutdown.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <ctime>

#include "app/BringUp.h"
#include "platform/DataRoot.h"
#include "platform/RtPort.h"
#include "tests/support/FullLibrary.h"

namespace {

// CPU time of every thread of the process, in milliseconds (the loaders run on all cores).
double processCpuMs() {
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) * 1e3 + static_cast<double>(t.tv_nsec) * 1e-6;
}

void startUp(benchmark::State& state, const testsupport::FullLibraryRoot& root) {
    platform::setDataRoot(root.path);
    // The start-up's progress lines would drown the figures.
    std::FILE* quiet = std::freopen("/dev/null", "w", stderr);
    double cpu = 0.0;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        const double cpuStart = processCpuMs();
        app::System& system = app::bringUpSystem({platform::Pacing::Stepped, false});
        // The engine thread takes the first period the board releases.
        if (!system.board.releasePeriods(1)) state.SkipWithError("no engine period");
        const auto end = std::chrono::steady_clock::now();
        cpu += processCpuMs() - cpuStart;
        state.SetIterationTime(std::chrono::duration<double>(end - start).count());
        app::shutDown();
        platform::rtResetPorts();
    }
    state.counters["all_threads_cpu_ms"] = cpu / static_cast<double>(state.iterations());
    benchmark::DoNotOptimize(quiet);
}

void BM_StartUpToFirstPeriod(benchmark::State& state) {
    static const testsupport::FullLibraryRoot root("pylon-startup");
    startUp(state, root);
}
BENCHMARK(BM_StartUpToFirstPeriod)->UseManualTime()->Unit(benchmark::kMillisecond);

void BM_StartUpToFirstPeriodOnAnEmptyRoot(benchmark::State& state) {
    static const testsupport::FullLibraryRoot root("pylon-startup-empty", 0);
    startUp(state, root);
}
BENCHMARK(BM_StartUpToFirstPeriodOnAnEmptyRoot)->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace
