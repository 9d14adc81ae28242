// Start-up cost of the curve tables and the engine lookup tables, and the envelope reader.
#include <benchmark/benchmark.h>

#include "dsp/CurveTables.h"
#include "dsp/LookupTables.h"

namespace {

void BM_BuildCurveTables(benchmark::State& state) {
    for (auto _ : state) {
        buildCurveTables();
        benchmark::DoNotOptimize(expCurveTable.data());
        benchmark::DoNotOptimize(logCurveTable.data());
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_BuildCurveTables)->Unit(benchmark::kMillisecond);

void BM_BuildLookupTables(benchmark::State& state) {
    for (auto _ : state) {
        buildLookupTables();
        benchmark::DoNotOptimize(pitchTable.data());
        benchmark::DoNotOptimize(logCodeTable.data());
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_BuildLookupTables)->Unit(benchmark::kMillisecond);

// One envelope sample: shape to row, then an interpolated read.
void BM_ReadCurve(benchmark::State& state) {
    buildCurveTables();
    float position = 0.0f;
    for (auto _ : state) {
        benchmark::DoNotOptimize(readCurve(expCurveTable, 0.37f, position));
        position += 0.000977f;
        if (position > 1.0f) position = 0.0f;
    }
}
BENCHMARK(BM_ReadCurve);

}  // namespace
