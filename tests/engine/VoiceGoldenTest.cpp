// The exact source rows and frame words of the voice computation over a table of sounds that
// the engine-wide golden test does not reach (velocity, every glide type, mono, pitch-LFO
// detune, every LFO wave, one-shot LFOs), with every destination row modulated. A speed-up of
// the voice computation must leave every bit as it was.
#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <cstring>
#include <random>

#include "dsp/BaseLFO.h"
#include "tests/engine/VoiceRig.h"
#include "tests/support/Fnv64.h"

namespace {

using voicerig::Rig;

using Fnv64 = testsupport::Fnv64<std::uint32_t>;

struct Sound {
    const char* name;
    int glideType;
    float glideTime;
    bool velocity;
    bool mono;
    bool pitchLfoDetune;
    int lfo1Wave;
    int lfo2Wave;
    bool oneShot;
    float modulation;  // scale of the destination rows' random values
    std::uint64_t expected;
};

// The hashes were taken from the voice computation before any speed-up.
constexpr std::array<Sound, 8> SOUNDS = {{
    {"plain, constant-rate glide", 0, 0.3f, false, false, false, 0, 1, false, 0.0f,
     0xa9e8d2dcaa5008c2ull},
    {"modulated, constant-rate glide", 0, 0.3f, false, false, false, 8, 4, false, 0.4f,
     0x36a64d4260a6e08eull},
    {"constant-time glide, velocity", 1, 0.05f, true, false, true, 1, 6, false, 0.3f,
     0xb4caafbde5c8ae26ull},
    {"exponential glide, velocity", 2, 0.2f, true, false, false, 4, 8, false, 0.3f,
     0xf8acfedef9124f73ull},
    {"mono, no glide", 0, 0.0f, true, true, true, 6, 0, false, 0.5f, 0xdc8313d4598296e2ull},
    {"one-shot LFOs", 1, 1.0f, false, false, true, 0, 8, true, 0.2f, 0x26c922bd1f7c78dfull},
    {"wild modulation", 2, 0.01f, true, false, true, 8, 6, false, 3.0f, 0x57b0a5e802c52d07ull},
    {"constant time, no modulation", 1, 0.02f, true, false, false, 4, 1, true, 0.0f,
     0x63a4396ddcebe221ull},
}};

void setUpSound(TimbreSettings& s, const Sound& sound) {
    s.glideType_ = sound.glideType;
    s.glideTime_ = sound.glideTime;
    s.oscillator1Glide_ = 1;
    s.oscillator2Glide_ = 1;
    s.modulationOscillatorGlide_ = 1;
    s.vcaEnvelopeVelocity_ = sound.velocity ? 1 : 0;
    s.filterEnvelopeVelocity_ = sound.velocity ? 1 : 0;
    s.vcaEnvelopeVelocityAmount_ = 1.0f;
    s.filterEnvelopeVelocityAmount_ = 0.7f;
    s.mono_ = sound.mono ? 1 : 0;
    s.pitchLfoDetune_ = sound.pitchLfoDetune ? 1 : 0;
    s.voiceControlDetune_ = 0.3f;
    s.lfo1Waveshape_ = sound.lfo1Wave;
    s.lfo2Waveshape_ = sound.lfo2Wave;
    s.lfo1UserWaveform_ = 3;
    s.lfo2UserWaveform_ = 7;
    s.lfo1Env_ = sound.oneShot ? 1 : 0;
    s.lfo2Env_ = sound.oneShot ? 1 : 0;
    s.pitchLfoEnvelope_ = sound.oneShot ? 1 : 0;
    s.lfo1GlobalPerVoice_ = 1;
    s.lfo2GlobalPerVoice_ = 1;
    s.pitchLfoGlobalPerVoice_ = 1;
    s.vcaLfoPhaseSpread_ = 1;
    s.vcaPanSpread_ = 0.6f;
    s.lfo1Rate_ = 0.7f;
    s.lfo2Rate_ = 0.4f;
    s.pitchLfoRate_ = 0.6f;
    s.pitchLfoWaveshape_ = 0.3f;
    s.lfo1Amount_ = 0.5f;
    s.lfo2Amount_ = 0.8f;
    s.pitchLfoAmount_ = 0.25f;
    s.pitchLfoOsc1_ = 1;
    s.pitchLfoOsc2_ = 1;
    s.pitchWheel_ = 0.25f;
    s.pitchWheelRange_ = 2.0f;
    s.macro_ = 0.4f;
    s.modWheel_ = 0.7f;
    s.vcaEnvelopeLoop_ = 1;
    s.filterEnvelopeLoop_ = 1;
}

// Every destination row of every voice gets new values, frame by frame.
void modulate(Rig& rig, std::mt19937& rng, float scale) {
    for (auto& rows : rig.rows->destinations) {
        for (float& x : rows) {
            const auto r = static_cast<float>(rng() % 20001) / 10000.0f - 1.0f;
            x = scale * r;
        }
    }
}

std::uint64_t play(const Sound& sound) {
    Rig rig{{.voicesOfA = 8, .plainSound = true}};
    setUpSound(rig.timbreA, sound);
    std::mt19937 rng(4711u);
    Fnv64 h;
    for (int p = 0; p < 240; ++p) {
        if (p % 30 == 0) {
            rig.allocator.noteOn(static_cast<unsigned>(40 + (p * 7) % 40), 30 + (p % 97), 0, rig.a,
                                 0);
        }
        if (p % 30 == 17) rig.a.noteOff(40 + ((p - 17) * 7) % 40, 0);
        if (p % 60 == 45) {
            rig.voices[0].velocitySlew_.target_ = -rig.voices[0].velocitySlew_.target_;
        }
        modulate(rig, rng, sound.modulation);
        rig.period();
        h.add(rig.rows->sources.data(), sizeof rig.rows->sources);
        h.add(rig.outputHalf.data(), board::VOICE_OUTPUT_BYTES);
        for (const VoiceControlBlock& v : rig.voices) {
            h.add(&v.glide_.currentNote_, sizeof v.glide_.currentNote_);
            h.add(&v.loudness_, sizeof v.loudness_);
        }
    }
    return h.value();
}

TEST(VoiceGolden, SourceRowsAndFrameWordsAreBitIdentical) {
    for (const Sound& sound : SOUNDS) {
        const std::uint64_t got = play(sound);
        EXPECT_EQ(got, sound.expected) << sound.name << std::hex << " 0x" << got;
    }
}

}  // namespace
