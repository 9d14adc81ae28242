// Start-up of the whole instrument on a root holding a full library (256 patches, 256
// sequences): from the start of the bring-up to the engine's first period, without the
// power-up's half-second waits. Each iteration is a whole start and shutdown.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>

#include "app/BringUp.h"
#include "platform/RtPort.h"
#include "tests/support/FullLibrary.h"

namespace {

void BM_StartUpToFirstPeriod(benchmark::State& state) {
    static testsupport::FullLibraryRoot root("pylon-startup");
    // The start-up's progress lines would drown the figures.
    std::FILE* quiet = std::freopen("/dev/null", "w", stderr);
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        app::System& system = app::bringUpSystem({platform::Pacing::Stepped, false});
        // The engine thread takes the first period the board releases.
        if (!system.board.releasePeriods(1)) state.SkipWithError("no engine period");
        const auto end = std::chrono::steady_clock::now();
        state.SetIterationTime(std::chrono::duration<double>(end - start).count());
        state.counters["patches"] = system.patches.loadedCount_.load();
        state.counters["sequences"] = system.midi.sequencer->seqManager().loadedCount_.load();
        app::shutDown();
        platform::rtResetPorts();
    }
    benchmark::DoNotOptimize(quiet);
}
BENCHMARK(BM_StartUpToFirstPeriod)->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace
