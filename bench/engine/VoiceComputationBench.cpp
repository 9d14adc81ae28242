// One period of the per-voice computation for eight sounding voices. The period is 1 ms, so the
// "period_fraction" counter is the share of it that the eight voices take.
#include <benchmark/benchmark.h>

#include <chrono>

#include "tests/engine/VoiceRig.h"

namespace {

void eightSoundingVoices(benchmark::State& state) {
    voicerig::Rig rig{{.voicesOfA = 4, .plainSound = true}};
    for (TimbreSettings* s : {&rig.timbreA, &rig.timbreB}) {
        s->lfo1Waveshape_ = 8;  // user wave
        s->lfo1UserWaveform_ = 1;
        s->lfo2Waveshape_ = 6;  // random steps
        s->lfo1Rate_ = 0.6f;
        s->lfo2Rate_ = 0.4f;
        s->pitchLfoRate_ = 0.3f;
        s->pitchLfoAmount_ = 0.2f;
        s->pitchLfoOsc1_ = 1;
        s->oscillator1Glide_ = 1;
        s->glideType_ = 1;
        s->glideTime_ = 0.2f;
        s->oscillator1Fm_ = 1;
        s->oscillatorsFmAmount_ = 0.3f;
        s->vcaEnvelopeVelocity_ = 1;
        s->vcaLfoPhaseSpread_ = 1;
        s->lfo1GlobalPerVoice_ = 1;
        s->filter1KbTrack_ = 0.5f;
        s->vcaEnvelopeAttackCurve_ = 0.5f;
        s->vcaEnvelopeLoop_ = 1;  // keeps every stage in use
    }
    for (int v = 0; v < ENGINE_VOICES; ++v) {
        rig.voices[static_cast<std::size_t>(v)].note_ = 48.0f + 3.0f * static_cast<float>(v);
        rig.voices[static_cast<std::size_t>(v)].velocitySlew_.target_ = 0.8f;
        rig.voices[static_cast<std::size_t>(v)].setGate(true);
    }
    for (auto _ : state) {
        rig.period();
        benchmark::DoNotOptimize(rig.outputHalf.data());
        benchmark::ClobberMemory();
    }
    state.counters["period_fraction"] =
        benchmark::Counter(static_cast<double>(state.iterations()) * 1e-3,
                           benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(eightSoundingVoices);

}  // namespace
