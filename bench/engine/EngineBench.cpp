// The engine's two real-time blocks of work: one whole normal-play period (eight voices
// sounding in both timbres, every changed flag raised as after a patch recall) and one wake-up
// of the modulation thread (the delay block and both timbres' maps, every slot in use). The
// period is 1 ms, so "period_fraction" is the share of it that one run takes.
#include <benchmark/benchmark.h>

#include <fcntl.h>

#include <array>
#include <cstring>
#include <memory>

#include "contracts/BoardLayout.h"
#include "contracts/ModulationRows.h"
#include "dsp/BaseLFO.h"
#include "dsp/LookupTables.h"
#include "elements/PanelProcessor.h"
#include "elements/PanelState.h"
#include "elements/Toggle.h"
#include "engine/ModBlock.h"
#include "engine/PylonSoundengine.h"
#include "engine/RtChannels.h"
#include "engine/UserWaves.h"
#include "midi/ChordManager.h"
#include "platform/HostReset.h"
#include "platform/RtPort.h"
#include "platform/SimBoard.h"

namespace {

// The user-table position of the LFO waveform selector.
constexpr int TABLE_WAVE_INDEX = 4;

// The modulated worst case's destinations: timbre A's sixteen slots, then timbre B's; each
// feeds the voice frame words, directly or through an LFO, envelope or glide of the voice.
constexpr std::array<ModMapDest, 2 * MOD_MAP_SLOTS> MODULATED_DESTINATIONS = {
    ModMapDest::Osc1Freq,
    ModMapDest::Osc2Freq,
    ModMapDest::Osc1Pw,
    ModMapDest::Osc2Pw,
    ModMapDest::Osc1TriSaw,
    ModMapDest::Osc2TriSaw,
    ModMapDest::Osc1WaveMix,
    ModMapDest::Osc2WaveMix,
    ModMapDest::Filter1Cutoff,
    ModMapDest::Filter2Cutoff,
    ModMapDest::Filter1Res,
    ModMapDest::Filter2Res,
    ModMapDest::MixOsc1,
    ModMapDest::MixOsc2,
    ModMapDest::VcaPan,
    ModMapDest::TimbreVol,
    ModMapDest::OscFmAmount,
    ModMapDest::ModOscFreq,
    ModMapDest::ModOscPitchAmount,
    ModMapDest::ModOscPwmAmount,
    ModMapDest::ModOscFilterAmount,
    ModMapDest::ModOscVcaAmount,
    ModMapDest::Detune,
    ModMapDest::Glide,
    ModMapDest::MixRingMod,
    ModMapDest::MixModOsc,
    ModMapDest::MixNoise,
    ModMapDest::Filter1EnvAmount,
    ModMapDest::Filter2EnvAmount,
    ModMapDest::FilterLinkedCutoff,
    ModMapDest::VcaPanSpread,
    ModMapDest::Lfo1Rate,
};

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
        // Worst case: both envelopes looping, FM on both oscillators, glide on every oscillator,
        // every LFO per voice on its costliest wave (the user wave table) and running.
        for (BaseToggle* t : worstCaseToggles()) t->setTimbreState(TIMBRE_BOTH, 1);
        panel->lfo1Waveshape.setIndexBoth(TABLE_WAVE_INDEX);
        panel->lfo2Waveshape.setIndexBoth(TABLE_WAVE_INDEX);
        panel->lfo1UserWaveform.setIndexBoth(1);
        panel->lfo2UserWaveform.setIndexBoth(2);
        panel->pitchLfoWaveshape.setUnitValueBoth(0.4f);
        for (GlobalLfo* g : {&engine->voices_.globalLfo1_, &engine->voices_.globalLfo2_}) {
            g->lfo_.waveform_ = Orvo::BaseLFO::TABLE;
            g->lfo_.userWave_ = userWave(3);
        }
        // The longest glide: the voices are still gliding up from their start at the end of a run.
        panel->glide.setUnitValueBoth(1.0f);
        // Both timbres, four voices each, all sounding: the split arrangement with the panel's
        // counts at four each, so the recalled flags keep them (a count of 8/0 on the panel
        // would take timbre B's voices back every period).
        panel->timbreSplit.setState(1);
        panel->voiceControlTimbreACount.setIntValue(4);
        panel->voiceControlTimbreBCount.setIntValue(4);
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
        for (int fd : {notePipe, replyPipe}) platform::rtPipeClose(fd);
        engine.reset();
        processor.reset();
        platform::resetHostLayer();
    }

    std::array<BaseToggle*, 10> worstCaseToggles() {
        return {&panel->lfo1GlobalPerVoice,     &panel->lfo2GlobalPerVoice,
                &panel->pitchLfoGlobalPerVoice, &panel->vcaEnvelopeLoop,
                &panel->filterEnvelopeLoop,     &panel->oscillator1Fm,
                &panel->oscillator2Fm,          &panel->oscillator1Glide,
                &panel->oscillator2Glide,       &panel->modulationOscillatorGlide};
    }

    // False when the apply pass did not carry the worst-case switches into both timbres.
    bool worstCaseHeld() {
        for (int t = 0; t < 2; ++t) {
            const TimbreSettings& s = engine->voices_.group(t).settings_;
            if (s.vcaEnvelopeLoop_ == 0 || s.filterEnvelopeLoop_ == 0 || s.oscillator1Fm_ == 0 ||
                s.oscillator2Fm_ == 0 || s.oscillator1Glide_ == 0 || s.oscillator2Glide_ == 0 ||
                s.modulationOscillatorGlide_ == 0 || !(s.glideTime_ > 5.0f) ||
                s.lfo1Waveshape_ != Orvo::BaseLFO::TABLE ||
                s.lfo2Waveshape_ != Orvo::BaseLFO::TABLE || s.lfo1GlobalPerVoice_ == 0 ||
                s.lfo2GlobalPerVoice_ == 0 || s.pitchLfoGlobalPerVoice_ == 0)
                return false;
        }
        return true;
    }

    // Every slot of both timbres routed at full depth from a moving per-voice source (the three
    // LFOs at full amount, the two looping envelopes, the slot's random values, drawn again at
    // each retarget) to a destination the voice frame words follow; set on the panel, so each
    // period's recalled flags keep them.
    void routeEveryModMapSlot() {
        using S = ModMapSource;
        constexpr std::array SOURCES = {
            S::Lfo1Bi,       S::Lfo2Bi,  S::PitchLfoBi, S::FilterEnv,   S::VcaEnv,
            S::RandomTrigBi, S::Lfo1Uni, S::Lfo2Uni,    S::PitchLfoUni, S::RandomTrigUni};
        for (int t = 0; t < 2; ++t) {
            for (int n = 0; n < MOD_MAP_SLOTS; ++n) {
                const auto i = static_cast<std::size_t>(n);
                panel->modMapSource[i].setIndex(
                    t, modIndex(SOURCES[(i + 3 * static_cast<std::size_t>(t)) % SOURCES.size()]));
                panel->modMapDest[i].setIndex(
                    t,
                    modIndex(
                        MODULATED_DESTINATIONS[MOD_MAP_SLOTS * static_cast<std::size_t>(t) + i]));
                panel->modMapFunctionDepth[i].setUnitValue(t, 1.0f);
            }
        }
        // The twelve shared panel pots write their timbre elements in every recalled pass: at
        // zero (the board's reading) they would hold both LFO amounts and every envelope at 0.
        // Rates mid-way, full amounts, short looping envelope stages.
        struct SharedPot {
            GlobalPanelKnob& pot;
            BaseKnob& knob;
            float level;
        };
        PanelState& p = *panel;
        const SharedPot shared[] = {
            {p.lfo1RatePot, p.lfo1Rate, 0.5f},
            {p.lfo1AmpPot, p.lfo1Amount, 1.0f},
            {p.lfo2RatePot, p.lfo2Rate, 0.6f},
            {p.lfo2AmpPot, p.lfo2Amount, 1.0f},
            {p.filterEgAttackPot, p.filterEnvelopeAttack, 0.1f},
            {p.filterEgDecayPot, p.filterEnvelopeDecay, 0.2f},
            {p.filterEgSustainPot, p.filterEnvelopeSustain, 0.6f},
            {p.filterEgReleasePot, p.filterEnvelopeRelease, 0.2f},
            {p.ampEgAttackPot, p.vcaEnvelopeAttack, 0.1f},
            {p.ampEgDecayPot, p.vcaEnvelopeDecay, 0.2f},
            {p.ampEgSustainPot, p.vcaEnvelopeSustain, 0.8f},
            {p.ampEgReleasePot, p.vcaEnvelopeRelease, 0.2f},
        };
        for (const SharedPot& s : shared) {
            s.pot.setValue(s.level);
            s.knob.setTimbreValue(TIMBRE_BOTH, s.level);
        }
        panel->pitchLfoAmount.setUnitValueBoth(1.0f);
    }

    // False unless every voice's rows of its timbre's routed destinations move.
    bool modulationReachesVoices() {
        const ModBlock& block = engine->modulation_.current();
        for (int v = 0; v < ENGINE_VOICES; ++v) {
            const int t = block.voiceTimbre[static_cast<std::size_t>(v)];
            if (t < 0) return false;
            for (int n = 0; n < MOD_MAP_SLOTS; ++n) {
                const int row = modIndex(
                    MODULATED_DESTINATIONS[static_cast<std::size_t>(MOD_MAP_SLOTS * t + n)]);
                bool moving = false;
                for (int f = 1; f < FRAMES_PER_PERIOD; ++f)
                    moving = moving || block.destination(v, row, f) != block.destination(v, row, 0);
                if (!moving && block.destination(v, row, 0) == 0.0f) return false;
            }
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
    // One note message a period (all the engine takes): the four voices of one timbre start
    // again on a new note, so every glide is re-targeted before it can settle.
    void sendRetarget(int period) {
        NoteMessage m;
        m.type = 1;
        m.timbre = static_cast<std::uint8_t>(period % 2);
        m.voiceMask = m.timbre == 0 ? 0x0f : 0xf0;
        m.note = static_cast<std::uint8_t>(36 + (period * 7) % 48);
        m.velocity = 100;
        m.source = 1;
        platform::rtPipeWrite(notePipe, &m, sizeof m);
    }
    void drainReplies() {
        NoteReply r;
        while (platform::rtPipeRead(replyPipe, &r, sizeof r) == static_cast<ssize_t>(sizeof r)) {
        }
    }

    // A loud stereo input to the delay, so its feedback limiter works.
    void feedCodec() {
        for (int half = 0; half < 2; ++half) {
            std::uint8_t* in =
                engine->windows_.mapper2Base_ + half * board::HALF_BYTES[board::INPUT_WINDOW];
            for (int f = 0; f < FRAMES_PER_PERIOD; ++f) {
                const auto a = static_cast<std::int16_t>(f < 12 ? 28000 : -28000);
                const auto b = static_cast<std::int16_t>(f < 8 ? -26000 : 24000);
                std::memcpy(in + board::CODEC_IN + 4 * f, &a, sizeof a);
                std::memcpy(in + board::CODEC_IN + 4 * f + 2, &b, sizeof b);
            }
        }
    }

    std::uint32_t counter = 0x2000;
    int notePipe = platform::rtPipeOpen("/dev/rtp3", O_RDWR | O_NONBLOCK);
    int replyPipe = platform::rtPipeOpen("/dev/rtp4", O_RDWR | O_NONBLOCK);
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
    int period = 0;
    for (auto _ : state) {
        e.recallFlags();
        e.sendRetarget(period++);
        // The modulation thread's block is measured on its own below.
        e.engine->runOnePeriod(++e.counter);
        benchmark::ClobberMemory();
        e.drainReplies();
    }
    if (e.engine->voices_.voices_[0].lfo1_.waveform_ != Orvo::BaseLFO::TABLE)
        state.SkipWithError("the voices did not take the user-table LFO wave");
    setPeriodFraction(state);
}
BENCHMARK(normalPeriod);

// The same period with the modulation map at work: every slot of both timbres routed (see
// routeEveryModMapSlot), and the modulation thread's block computed after each period, as that
// thread does, so each period reads moving destination rows. Only runOnePeriod is the period's
// work; the block is timed apart, in modulationBlock.
void normalPeriodModulated(benchmark::State& state) {
    EngineOnBoard e;
    e.routeEveryModMapSlot();
    int period = 0;
    // Two periods and blocks carry the routes through the block exchange; a few more let the
    // envelopes and LFOs move.
    for (; period < 50; ++period) {
        e.recallFlags();
        e.sendRetarget(period);
        e.engine->runOnePeriod(++e.counter);
        e.engine->modulation_.computeBlock();
        e.drainReplies();
    }
    if (!e.worstCaseHeld() || !e.modulationReachesVoices()) {
        state.SkipWithError("the modulated worst case did not reach every voice");
        return;
    }
    for (auto _ : state) {
        e.recallFlags();
        e.sendRetarget(period++);
        e.engine->runOnePeriod(++e.counter);
        benchmark::ClobberMemory();
        state.PauseTiming();
        e.engine->modulation_.computeBlock();
        e.drainReplies();
        state.ResumeTiming();
    }
    setPeriodFraction(state);
}
BENCHMARK(normalPeriodModulated);

// The delay warmed up and loud enough for its feedback limiter to reduce, ping-pong, full
// diffusion and multi-tap, with the costliest character filter (the two cascades of the DJ
// filter) opening and closing every block, so its coefficients change.
void modulationBlock(benchmark::State& state) {
    EngineOnBoard e;
    PylonSoundengine& en = *e.engine;
    en.delayTimeLeft_ = 0.011f;
    en.delayTimeRight_ = 0.017f;
    en.delayFeedbackAmount_ = 1.3f;
    en.delayDiffusionAmount_ = 0.7f;
    en.delayDiffusionModAmount_ = 1.0f;
    en.delayDiffusionTime_ = 0.5f;
    en.delayMultiTapAmount_ = 0.5f;
    en.delayFilterAmount_ = 0.3f;
    Orvo::MirrorDelay& delay = en.modulation_.delay_;
    delay.characterFilterOn_ = true;
    delay.characterFilterType_ = Orvo::MirrorDelay::CHARACTER_DJ;
    delay.pingPong_ = true;
    e.feedCodec();
    for (int i = 0; i < 400; ++i) {
        en.runOnePeriod(++e.counter);
        en.modulation_.computeBlock();
    }
    int block = 0;
    for (auto _ : state) {
        delay.character_ = (++block % 2) == 0 ? 0.3f : 0.31f;
        en.modulation_.computeBlock();
        benchmark::ClobberMemory();
    }
    if (!(delay.limiterLeft_.gainReductionDb_ < 0.0f))
        state.SkipWithError("the delay's feedback limiter is not reducing");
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
