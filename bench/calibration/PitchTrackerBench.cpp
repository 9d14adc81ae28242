/*
 * Feeds a pitch tracker one whole buffer of a 440 Hz sine, sample by sample, then asks it for the
 * frequency. The sine is computed inside the timed loop, so its cost is part of the figure.
 */
#include <benchmark/benchmark.h>

#include <cmath>
#include <memory>
#include <numbers>

#include "calibration/PitchTracker.h"

namespace {

// One full capture block and its detection, for each tracker.
void BM_PitchTrackerBlock(benchmark::State& state) {
    auto tracker = std::make_unique<PitchTracker>(static_cast<float>(state.range(0)));
    const double w = 2.0 * std::numbers::pi * 440.0 / SAMPLE_RATE;
    for (auto _ : state) {
        tracker->start();
        for (int n = 0; n < PitchTracker::BUFFER_LENGTH; ++n)
            tracker->addSample(static_cast<float>(std::sin(w * n)));
        benchmark::DoNotOptimize(tracker->frequency());
    }
}
BENCHMARK(BM_PitchTrackerBlock)->Arg(1200)->Arg(12000)->Unit(benchmark::kMillisecond);

}  // namespace
