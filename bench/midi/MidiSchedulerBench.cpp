#include <benchmark/benchmark.h>

#include <memory>

#include "midi/MidiScheduler.h"

namespace {

// One insert and one pop of the earliest event while 499 others wait.
void BM_InsertPopFullPool(benchmark::State& state) {
    auto s = std::make_unique<MidiScheduler>();
    std::uint32_t due = 0;
    while (s->size() < MidiScheduler::CAPACITY - 1)
        s->insert(MidiScheduler::Event::plain(MidiEventKind::ClockPulse, 0, due++ * 7 % 1000));
    for (auto _ : state) {
        s->insert(MidiScheduler::Event::plain(MidiEventKind::ClockPulse, 0, due++ * 7 % 1000));
        benchmark::DoNotOptimize(s->first());
        s->eraseFirst();
    }
}
BENCHMARK(BM_InsertPopFullPool);

// A filter pass over a full pool that removes nothing.
void BM_FilterFullPool(benchmark::State& state) {
    auto s = std::make_unique<MidiScheduler>();
    for (std::uint32_t i = 0;
         s->insert(MidiScheduler::Event::plain(MidiEventKind::ClockPulse, 0, i * 13 % 2000)); ++i) {
    }
    for (auto _ : state) s->removeKind6();
}
BENCHMARK(BM_FilterFullPool);

}  // namespace
