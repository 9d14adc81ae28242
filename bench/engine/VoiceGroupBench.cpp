#include <benchmark/benchmark.h>

#include "tests/engine/VoiceRig.h"

namespace {

// A note-on and its note-off on timbre A while all eight voices sound.
void BM_NoteOnOffWithEightVoicesSounding(benchmark::State& state) {
    auto rig = voicerig::makeRig();
    voicerig::Rig& r = *rig;
    r.split(8);
    r.a.settings_.vcaEnvelopeVelocityAmount_ = 1.0f;
    r.a.triggersGlobalEnvelope1_ = 1;
    r.a.triggersGlobalRandom1_ = 1;
    for (unsigned n = 0; n < 8; ++n) r.allocator.noteOn(48 + n, 100, 0, r.a, 0);
    r.tick();
    unsigned note = 70;
    for (auto _ : state) {
        const unsigned mask = r.allocator.noteOn(note, 90, 1, r.a, 0);
        benchmark::DoNotOptimize(mask);
        benchmark::DoNotOptimize(r.a.noteOff(static_cast<int>(note), 1));
        note = note == 90 ? 70 : note + 1;
    }
}
BENCHMARK(BM_NoteOnOffWithEightVoicesSounding);

// Note-ons on timbre A, each followed by its note-off, that must start all eight voices.
void noteOnsStartingEightVoices(benchmark::State& state, voicerig::Rig& r, unsigned low,
                                unsigned high, const char* failure) {
    r.tick();
    unsigned note = low;
    for (auto _ : state) {
        const unsigned mask = r.allocator.noteOn(note, 90, 1, r.a, 0);
        if (mask != 0xffu) {
            state.SkipWithError(failure);
            break;
        }
        benchmark::DoNotOptimize(r.a.noteOff(static_cast<int>(note), 1));
        note = note == high ? low : note + 1;
    }
}

// A unison note-on that starts all eight voices, and its note-off.
void BM_UnisonNoteOnStartsEightVoices(benchmark::State& state) {
    auto rig = voicerig::makeRig();
    rig->split(8);
    rig->a.setUnison(true);
    noteOnsStartingEightVoices(state, *rig, 70, 90,
                               "the unison note-on did not start eight voices");
}
BENCHMARK(BM_UnisonNoteOnStartsEightVoices);

// A chord note-on of eight notes that starts all eight voices, and its note-off.
void BM_ChordNoteOnStartsEightVoices(benchmark::State& state) {
    auto rig = voicerig::makeRig();
    rig->split(8);
    rig->chords.singleChord_.intervals_ = {0, 4, 7, 11, 14, 17, 21, 24};
    rig->chords.singleChord_.count_ = 8;
    rig->a.chordOn_ = 1;
    noteOnsStartingEightVoices(state, *rig, 40, 60, "the chord note-on did not start eight voices");
}
BENCHMARK(BM_ChordNoteOnStartsEightVoices);

}  // namespace
