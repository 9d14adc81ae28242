// One clock tick of a full 64-step sequence in which every step sounds eight notes with every
// chance drawn, as the router runs it: the sequencer update, then the due events handed out.
#include <benchmark/benchmark.h>

#include <memory>

#include "midi/MidiScheduler.h"
#include "sequencer/Sequencer.h"

namespace {

struct FullSequence {
    FullSequence() : seq(std::make_unique<Sequencer>(scheduler)) {
        Sequence& s = seq->currentSequence();
        s.Length = 63;
        for (int i = 0; i < SEQ_STEP_COUNT; ++i) {
            SeqStep& st = s.steps[i];
            for (int k = 0; k < SEQ_SLOT_COUNT; ++k)
                st.notes[k] = SeqNote{40 + k * 5, 0.9f, 100, (k % 3) - 1, k % 2, false, true};
            st.NoteProbabilityA = st.NoteProbabilityB = 0.5f;
            st.VelocityProbabilityA = st.VelocityProbabilityB = 0.5f;
            st.GateLengthProbabilityA = st.GateLengthProbabilityB = 0.5f;
            st.ParamRecord[0] = i;
        }
        s.ParamRecordLane[0] = 7;
        seq->startTransport(0);
    }
    void tick() {
        seq->update(++now);
        while (const MidiScheduler::Event* e = scheduler.first()) {
            if (e->due > now) break;
            benchmark::DoNotOptimize(e->payload[1]);
            scheduler.eraseFirst();
        }
    }

    MidiScheduler scheduler;
    std::unique_ptr<Sequencer> seq;
    std::uint32_t now = 0;
};

// Every tick, beats, midpoints and the ticks between them alike.
void BM_SequencerTick(benchmark::State& state) {
    FullSequence f;
    for (auto _ : state) f.tick();
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_SequencerTick);

// Only the tick that schedules a step (the midpoint), the most work a tick does.
void BM_SequencerSchedulingTick(benchmark::State& state) {
    FullSequence f;
    const std::uint32_t period = 96;
    for (auto _ : state) {
        state.PauseTiming();
        // Up to just before the next midpoint between two beats.
        const std::uint32_t next = (f.now / period + 1) * period + period / 2 - 1;
        while (f.now < next) f.tick();
        state.ResumeTiming();
        f.tick();
    }
}
BENCHMARK(BM_SequencerSchedulingTick);

}  // namespace
