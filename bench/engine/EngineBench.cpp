// The engine's two real-time blocks of work: one whole normal-play period (eight voices
// sounding in both timbres, every changed flag raised as after a patch recall) and one wake-up
// of the modulation thread (the delay block and both timbres' maps, every slot in use). The
// period is 1 ms, so "period_fraction" is the share of it that one run takes.
#include <benchmark/benchmark.h>

#include <array>
#include <memory>

#include "dsp/LookupTables.h"
#include "elements/PanelProcessor.h"
#include "elements/PanelState.h"
#include "elements/Toggle.h"
#include "engine/PylonSoundengine.h"
#include "engine/RtChannels.h"
#include "midi/ChordManager.h"
#include "platform/HostReset.h"
#include "platform/SimBoard.h"

namespace {

struct EngineOnBoard {
    EngineOnBoard() {
        platform::resetHostLayer();
        buildLookupTables();
        buildDefaultTuningTable(*tuning);
        processor->attach(createXddpSocket);
        engine->openHardware();
        // Periods that follow each other by one: no resynchronisation.
        panel->periodCount_ = static_cast<std::int32_t>(counter);
        engine->reassignVoices();
        for (int t = 0; t < 2; ++t) {
            TimbreSettings& s = engine->voices_.group(t).settings_;
            s.vcaEnvelopeAttack_ = 0.5f;
            s.vcaEnvelopeSustain_ = 1.0f;
            s.timbreVolume_ = 1.0f;
            s.mixerOsc1_ = 1.0f;
            s.lfo1Rate_ = 0.5f;
        }
        // Worst case: both envelopes looping, FM on both oscillators, glide on every oscillator.
        for (BaseToggle* t : worstCaseToggles()) t->setTimbreState(TIMBRE_BOTH, 1);
        // The longest glide: the voices are still gliding up from their start at the end of a run.
        panel->glide.setUnitValueBoth(1.0f);
        // Both timbres, four voices each, all sounding.
        engine->voices_.setVoiceCountA(4);
        engine->voices_.setVoiceCountB(4);
        engine->reassignVoices();
        for (int v = 0; v < 8; ++v) {
            engine->voices_.voiceAllocator_.noteOn(static_cast<unsigned>(48 + v), 100, 0,
                                                   engine->voices_.group(v / 4), 0);
        }
        for (int t = 0; t < 2; ++t) {
            for (int n = 0; n < MOD_MAP_SLOTS; ++n) {
                ModMapSlotValues slot;
                slot.source = 1 + (n * 5 + t) % (MOD_SOURCE_COUNT - 1);
                slot.dest = 1 + (n * 3 + t) % 48;
                slot.depth = 0.5f;
                engine->modulation_.modMap_.setSlot(t, n, slot);
            }
        }
    }
    ~EngineOnBoard() {
        engine.reset();
        processor.reset();
        platform::resetHostLayer();
    }

    std::array<BaseToggle*, 7> worstCaseToggles() {
        return {&panel->vcaEnvelopeLoop,
                &panel->filterEnvelopeLoop,
                &panel->oscillator1Fm,
                &panel->oscillator2Fm,
                &panel->oscillator1Glide,
                &panel->oscillator2Glide,
                &panel->modulationOscillatorGlide};
    }

    // False when the apply pass did not carry the worst-case switches into both timbres.
    bool worstCaseHeld() {
        for (int t = 0; t < 2; ++t) {
            const TimbreSettings& s = engine->voices_.group(t).settings_;
            if (s.vcaEnvelopeLoop_ == 0 || s.filterEnvelopeLoop_ == 0 || s.oscillator1Fm_ == 0 ||
                s.oscillator2Fm_ == 0 || s.oscillator1Glide_ == 0 || s.oscillator2Glide_ == 0 ||
                s.modulationOscillatorGlide_ == 0 || !(s.glideTime_ > 5.0f))
                return false;
        }
        return true;
    }

    // Raises every element's changed flags, as a patch recall into both timbres does.
    void recallFlags() {
        for (PerTimbreElement* e : panel->perTimbreElements_) {
            e->changedA_.store(1);
            e->changedB_.store(1);
        }
        for (GlobalElement* e : panel->globalElements_) e->changed_.store(1);
    }

    platform::SimBoard board{platform::Pacing::Stepped};
    SharedRates rates;
    ChordManager chords;
    std::unique_ptr<TuningData> tuning = std::make_unique<TuningData>();
    TuningOffsets offsets{};
    std::unique_ptr<PanelState> panel = std::make_unique<PanelState>();
    std::unique_ptr<PanelProcessor> processor =
        std::make_unique<PanelProcessor>(panel.get(), &rates);
    std::unique_ptr<PylonSoundengine> engine = std::make_unique<PylonSoundengine>(
        EngineNeighbours{*panel, *processor, rates, chords, *tuning, offsets});
    std::uint32_t counter = 0x2000;
};

void setPeriodFraction(benchmark::State& state) {
    state.counters["period_fraction"] =
        benchmark::Counter(static_cast<double>(state.iterations()) * 1e-3,
                           benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

void normalPeriod(benchmark::State& state) {
    EngineOnBoard e;
    e.recallFlags();
    e.engine->runOnePeriod(++e.counter);
    if (!e.worstCaseHeld()) {
        state.SkipWithError("worst-case switches not applied");
        return;
    }
    for (auto _ : state) {
        e.recallFlags();
        // The modulation thread's block is measured on its own below.
        e.engine->runOnePeriod(++e.counter);
        benchmark::ClobberMemory();
    }
    setPeriodFraction(state);
}
BENCHMARK(normalPeriod);

void modulationBlock(benchmark::State& state) {
    EngineOnBoard e;
    for (int i = 0; i < 4; ++i) e.engine->runOnePeriod(++e.counter);
    for (auto _ : state) {
        e.engine->modulation_.computeBlock();
        benchmark::ClobberMemory();
    }
    setPeriodFraction(state);
}
BENCHMARK(modulationBlock);

// The parameter-apply pass alone, every changed flag raised.
void applyPass(benchmark::State& state) {
    EngineOnBoard e;
    for (auto _ : state) {
        e.recallFlags();
        e.engine->applyChangedParameters();
        benchmark::ClobberMemory();
    }
    setPeriodFraction(state);
}
BENCHMARK(applyPass);

}  // namespace
