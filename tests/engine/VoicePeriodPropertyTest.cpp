#include <gtest/gtest.h>

#include <memory>
#include <random>
#include <set>
#include <utility>
#include <vector>

#include "tests/engine/RandomPlay.h"
#include "tests/engine/VoiceRig.h"
#include "tests/support/Sanitizers.h"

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
// computation running between them: once every key is up, every voice falls silent. Under a
// sanitizer fewer rounds keep it a test of seconds.
TEST(VoicePeriodProperty, RealVoiceComputationLeavesNoStuckVoice) {
    std::mt19937 rng(77031u);
    const int rounds = testsupport::scaledCount(24, 8);
    for (int round = 0; round < rounds; ++round) {
        PeriodRig p;
        Rig& r = p.r;
        voicerig::RandomPlay play(r, rng);
        play.setUp({0, 4, 7, 11, 14, 0, 0, 0});
        for (TimbreVoiceGroup* g : {&r.a, &r.b}) {
            soundingTimbre(g->settings_, rng);
            g->vcaPanSpreadFixedVoice_ = rng() & 1;
            g->vcaPanSpreadRandomize_ = rng() & 1;
        }
        for (int step = 0; step < 400; ++step) {
            play.step(3, false);
            const int periods = static_cast<int>(rng() % 4);
            for (int i = 0; i < periods; ++i) p.period();
        }

        play.releaseAll();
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
