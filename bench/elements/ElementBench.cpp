// Cost of setting, reading and formatting a knob and a selector on the real-time path.
#include <benchmark/benchmark.h>

#include "dsp/LookupTables.h"
#include "elements/GlobalKnob.h"
#include "elements/IncDec.h"
#include "elements/Knob.h"
#include "elements/PanelState.h"

namespace {

// Built on the first call and shared by every benchmark in the file, so a selector position left
// by one is still there for the next. Callers that ignore the result need only the construction.
PanelState& benchPanel() {
    static PanelState panel;
    return panel;
}

KnobRange cutoffRange() {
    KnobRange r;
    r.min = 0.0f;
    r.max = 1.0f;
    return r;
}

void BM_KnobSetGet(benchmark::State& state) {
    benchPanel();
    PanelKnob knob(nullptr, 0, cutoffRange());
    float v = 0.0f;
    for (auto _ : state) {
        // Each pass sets a value 0.001 away from the last, reads it back, then resets the changed
        // mark so that the next set starts from the same state.
        knob.setTimbreValue(TIMBRE_A, v);
        benchmark::DoNotOptimize(knob.timbreDisplayValue(TIMBRE_A));
        knob.markChanged(TIMBRE_NONE);
        v = v < 1.0f ? v + 0.001f : 0.0f;
    }
}
BENCHMARK(BM_KnobSetGet);

void BM_KnobFormat(benchmark::State& state) {
    benchPanel();
    PanelKnob knob(nullptr, 0, cutoffRange());
    knob.formatter_ = formatCutoffHz;
    float v = 0.0f;
    for (auto _ : state) {
        // Written straight to the field, bypassing setTimbreValue, so that only the formatting is
        // timed.
        knob.valueA_ = v;
        benchmark::DoNotOptimize(knob.timbreValueText(TIMBRE_A));
        v = v < 1.0f ? v + 0.001f : 0.0f;
    }
}
BENCHMARK(BM_KnobFormat);

void BM_GlobalKnobSetFormat(benchmark::State& state) {
    benchPanel();
    // Runs ahead of the timed loop, which keeps the table building out of the figure.
    buildLookupTables();
    KnobRange range;
    range.max = 1000.0f;
    GlobalVirtualKnob knob(nullptr, 0, range, 5.0f, rateTableConversion);
    knob.formatter_ = formatRateHz;
    float v = 0.0f;
    for (auto _ : state) {
        knob.setValue(v);
        benchmark::DoNotOptimize(knob.valueText());
        v = v < 1.0f ? v + 0.001f : 0.0f;
    }
}
BENCHMARK(BM_GlobalKnobSetFormat);

void BM_SelectorSetGet(benchmark::State& state) {
    benchPanel();
    VirtualIncDec selector(nullptr, 0, 8, 0);
    float v = 0.0f;
    for (auto _ : state) {
        // Sets both timbres at once but reads back only B, then queries and resets the changed
        // state.
        selector.setTimbreValue(TIMBRE_BOTH, v);
        benchmark::DoNotOptimize(selector.getTimbreValue(TIMBRE_B));
        benchmark::DoNotOptimize(selector.changedTimbres());
        selector.markChanged(TIMBRE_NONE);
        v = v < 1.0f ? v + 0.01f : 0.0f;
    }
}
BENCHMARK(BM_SelectorSetGet);

void BM_SelectorFormat(benchmark::State& state) {
    PanelState& panel = benchPanel();
    int i = 0;
    for (auto _ : state) {
        // Cycles through indexes 0, 1 and 2 on the shared panel; the figure covers the set as well
        // as the text.
        panel.knobMode.setIndex(i);
        benchmark::DoNotOptimize(panel.knobMode.valueText());
        i = (i + 1) % 3;
    }
}
BENCHMARK(BM_SelectorFormat);

}  // namespace
