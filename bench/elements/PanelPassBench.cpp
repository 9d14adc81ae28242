// One full panel pass with all 64 analogue channels and all 61 keys changing.
#include <benchmark/benchmark.h>

#include "dsp/LookupTables.h"
#include "elements/PanelProcessor.h"
#include "elements/PanelState.h"
#include "engine/RtChannels.h"
#include "platform/RtPort.h"
#include "platform/SimBoard.h"

namespace {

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
        state.PauseTiming();
        const bool odd = (i++ & 1) != 0;
        for (int c = 0; c < 64; ++c) board.setAnalog(c, odd ? 15000 : 1000);
        for (int k = 0; k < 61; ++k) board.setKey(k, odd, 90);
        state.ResumeTiming();
        processor.runPeriod();
    }
    platform::rtResetPorts();
}
BENCHMARK(BM_PanelPassAllChanging);

}  // namespace
