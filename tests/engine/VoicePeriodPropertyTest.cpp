#include <gtest/gtest.h>

#include <memory>
#include <random>
#include <set>
#include <utility>
#include <vector>

#include "tests/engine/VoiceRig.h"

namespace {

using voicerig::Rig;

// The voice groups together with the real per-voice computation, one call per voice a period:
// steal fades, soft starts and pending notes run as the engine runs them.
struct PeriodRig {
    std::unique_ptr<Rig> rig = voicerig::makeRig();
    Rig& r = *rig;

    void period() { r.period(); }
};

void soundingTimbre(TimbreSettings& s, std::mt19937& rng) {
    s.vcaEnvelopeAttack_ = 0.002f;
    s.vcaEnvelopeDecay_ = 0.005f;
    s.vcaEnvelopeSustain_ = 0.7f;
    s.vcaEnvelopeRelease_ = 0.001f + 0.001f * static_cast<float>(rng() % 20);
    s.filterEnvelopeRelease_ = 0.004f;
    s.timbreVolume_ = 1.0f;
    s.vcaEnvelopeAmount_ = 1.0f;
    // Spread voices take the steal fade, lower velocities the soft start.
    s.vcaPanSpread_ = (rng() & 1) != 0 ? 0.8f : 0.0f;
    s.vcaEnvelopeVelocityAmount_ = static_cast<float>(rng() % 3) * 0.5f;
    s.vcaEnvelopeVelocity_ = 1;
    s.vcaEnvelopeMultiTrig_ = rng() & 1;
    s.vcaEnvelopeVoiceStealingMode_ = rng() & 1;
}

// Thousands of note starts and releases on both timbres in every mode, with the voice
// computation running between them: once every key is up, every voice falls silent.
TEST(VoicePeriodProperty, RealVoiceComputationLeavesNoStuckVoice) {
    std::mt19937 rng(77031u);
    for (int round = 0; round < 24; ++round) {
        PeriodRig p;
        Rig& r = p.r;
        const int countA = static_cast<int>(rng() % 9);
        const bool dynamic = (rng() & 1) != 0;
        r.split(countA);
        r.setDynamic(dynamic);
        r.chords.singleChord_.intervals_ = {0, 4, 7, 11, 14, 0, 0, 0};
        r.chords.singleChord_.count_ = 1 + static_cast<int32_t>(rng() % 5);
        r.a.seedRandom(rng());
        r.b.seedRandom(rng());
        for (TimbreVoiceGroup* g : {&r.a, &r.b}) {
            soundingTimbre(g->settings_, rng);
            g->vcaPanSpreadFixedVoice_ = rng() & 1;
            g->vcaPanSpreadRandomize_ = rng() & 1;
        }
        // A voice that never played has no timbre yet.
        for (int v = 0; v < 8; ++v) {
            if (rng() % 4 == 0) r.voices[static_cast<std::size_t>(v)].timbre_ = nullptr;
        }

        std::set<std::pair<int, int>> held[2];
        for (int step = 0; step < 400; ++step) {
            const int timbre = static_cast<int>(rng() % 2);
            TimbreVoiceGroup& g = r.group(timbre);
            const unsigned action = rng() % 100;
            if (action < 3) {
                switch (rng() % 3) {
                    case 0:
                        g.setMono(!g.settings_.mono_);
                        break;
                    case 1:
                        g.setUnison(!g.unison_);
                        break;
                    default:
                        g.chordOn_ ^= 1;
                }
            } else if (action < 50) {
                const int note = 48 + static_cast<int>(rng() % 24);
                const int source = static_cast<int>(rng() % 3) * 17;
                if (held[timbre].count({note, source}) != 0) continue;
                r.allocator.noteOn(note, 1 + rng() % 127, source, g, 0);
                held[timbre].insert({note, source});
            } else if (!held[timbre].empty()) {
                auto it = held[timbre].begin();
                std::advance(it, rng() % held[timbre].size());
                g.noteOff(it->first, it->second);
                held[timbre].erase(it);
            }
            const int periods = static_cast<int>(rng() % 4);
            for (int i = 0; i < periods; ++i) p.period();
        }

        for (int timbre = 0; timbre < 2; ++timbre) {
            for (const auto& [note, source] : held[timbre]) r.group(timbre).noteOff(note, source);
        }
        for (int i = 0; i < 60; ++i) p.period();
        for (int v = 0; v < 8; ++v) {
            const VoiceControlBlock& voice = r.voices[static_cast<std::size_t>(v)];
            EXPECT_EQ(voice.gate_, 0) << "round " << round << " voice " << v;
            EXPECT_EQ(voice.pendingCount_, 0) << "round " << round << " voice " << v;
            EXPECT_EQ(voice.vcaEnvelope_.stage_, Orvo::OnePole::STAGE_IDLE)
                << "round " << round << " voice " << v;
            // The envelope's smoother settles at the smallest denormal, not at 0.
            EXPECT_LT(voice.loudness_, 1e-30f) << "round " << round << " voice " << v;
        }
    }
}

}  // namespace
