// One full panel pass with all 64 analogue channels and all 61 keys changing.
#include <benchmark/benchmark.h>

#include "dsp/LookupTables.h"
#include "elements/PanelProcessor.h"
#include "elements/PanelState.h"
#include "engine/RtChannels.h"
#include "platform/RtPort.h"
#include "platform/SimBoard.h"

namespace {

// Flips every analogue channel and key between two states.
void setAllInputs(platform::SimBoard& board, bool odd) {
    for (int c = 0; c < 64; ++c) board.setAnalog(c, odd ? 15000 : 1000);
    for (int k = 0; k < 61; ++k) board.setKey(k, odd, 90);
}

// Includes the input changes: pausing the timer each iteration would cost more than they do.
// BM_BoardInputsAllChanging measures them alone, to subtract.
void BM_PanelPassAllChanging(benchmark::State& state) {
    buildLookupTables();
    platform::rtResetPorts();
    platform::SimBoard board;
    PanelState panel;
    SharedRates rates;
    rates.beatsPerSecond = 2.0f;
    PanelProcessor processor(&panel, &rates);
    processor.attach(createXddpSocket);
    int i = 0;
    for (auto _ : state) {
        setAllInputs(board, (i++ & 1) != 0);
        processor.runPeriod();
    }
    platform::rtResetPorts();
}
BENCHMARK(BM_PanelPassAllChanging);

void BM_BoardInputsAllChanging(benchmark::State& state) {
    platform::rtResetPorts();
    platform::SimBoard board;
    int i = 0;
    for (auto _ : state) {
        setAllInputs(board, (i++ & 1) != 0);
        benchmark::ClobberMemory();
    }
    platform::rtResetPorts();
}
BENCHMARK(BM_BoardInputsAllChanging);

}  // namespace
