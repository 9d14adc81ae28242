#include <gtest/gtest.h>

#include <random>
#include <set>
#include <utility>

#include "tests/engine/VoiceRig.h"
#include "tests/support/RealTimeScope.h"

namespace {

using voicerig::Rig;

// Every mode on both timbres: poly, mono, unison, chord, with and without dynamic allocation,
// across several voice splits.
TEST(VoiceProperty, RandomNotesLeaveNoStuckVoiceAndRespectTheSplit) {
    std::mt19937 rng(20240611u);
    for (int round = 0; round < 40; ++round) {
        auto rig = voicerig::makeRig();
        Rig& r = *rig;
        const int countA = static_cast<int>(rng() % 9);
        const bool dynamic = (rng() & 1) != 0;
        r.split(countA);
        r.setDynamic(dynamic);
        r.chords.singleChord_.intervals_ = {0, 3, 7, 10, 14, 0, 0, 0};
        r.chords.singleChord_.count_ = 1 + static_cast<int32_t>(rng() % 5);
        r.a.seedRandom(rng());
        r.b.seedRandom(rng());
        for (TimbreVoiceGroup* g : {&r.a, &r.b}) {
            g->vcaPanSpreadFixedVoice_ = rng() & 1;
            g->vcaPanSpreadRandomize_ = rng() & 1;
        }

        std::set<std::pair<int, int>> held[2];  // (note, source) per timbre
        for (int step = 0; step < 600; ++step) {
            const int timbre = static_cast<int>(rng() % 2);
            TimbreVoiceGroup& g = r.group(timbre);
            const unsigned action = rng() % 100;
            if (action < 4) {
                // Mode changes while notes sound.
                switch (rng() % 4) {
                    case 0:
                        g.setMono(!g.settings_.mono_);
                        break;
                    case 1:
                        g.setUnison(!g.unison_);
                        break;
                    case 2:
                        g.chordOn_ ^= 1;
                        break;
                    default:
                        g.settings_.oscillatorsSyncMode_ = g.settings_.oscillatorsSyncMode_ ? 0 : 1;
                }
            } else if (action < 50) {
                const int note = 48 + static_cast<int>(rng() % 24);
                const int source = static_cast<int>(rng() % 3) * 17;  // panel, USB 1, USB 17
                if (held[timbre].count({note, source}) != 0) continue;
                const unsigned mask = r.allocator.noteOn(note, 1 + rng() % 127, source, g, 0);
                held[timbre].insert({note, source});
                ASSERT_EQ(mask & ~0xFFu, 0u);
                if (!dynamic) {
                    // Without dynamic allocation a timbre only ever gets its own voices.
                    for (int v = 0; v < 8; ++v) {
                        if ((mask & (1u << v)) == 0) continue;
                        ASSERT_EQ(r.voices[v].owner_, timbre) << "voice " << v;
                    }
                    ASSERT_LE(std::popcount(mask), g.voiceCount_);
                }
            } else if (action < 95) {
                if (held[timbre].empty()) continue;
                auto it = held[timbre].begin();
                std::advance(it, rng() % held[timbre].size());
                g.noteOff(it->first, it->second);
                held[timbre].erase(it);
            }
            if (rng() % 3 == 0) r.tick();

            if (!dynamic) {
                int owned[2] = {0, 0};
                for (const auto& v : r.voices) ++owned[v.owner_];
                ASSERT_EQ(owned[0], countA);
                ASSERT_EQ(owned[1], 8 - countA);
            }
            ASSERT_EQ(r.a.noteList_.size(), held[0].size());
            ASSERT_EQ(r.b.noteList_.size(), held[1].size());
        }

        // Let go of everything: no voice may keep sounding.
        for (int timbre = 0; timbre < 2; ++timbre) {
            for (const auto& [note, source] : held[timbre]) r.group(timbre).noteOff(note, source);
        }
        for (int i = 0; i < 3; ++i) r.tick();
        for (int v = 0; v < 8; ++v) {
            EXPECT_EQ(r.voices[v].gate_, 0) << "round " << round << " voice " << v;
            EXPECT_FALSE(r.sounding(v)) << "round " << round << " voice " << v;
            EXPECT_EQ(r.voices[v].pendingCount_, 0);
        }
        EXPECT_TRUE(r.a.noteList_.empty());
        EXPECT_TRUE(r.b.noteList_.empty());
    }
}

TEST(VoiceProperty, NoteStartAndReleaseAllocateNothing) {
    auto rig = voicerig::makeRig();
    Rig& r = *rig;
    r.split(4);
    r.setDynamic(true);
    r.chords.singleChord_.intervals_ = {0, 4, 7, 0, 0, 0, 0, 0};
    r.chords.singleChord_.count_ = 3;
    r.a.triggersGlobalEnvelope1_ = 1;
    r.a.triggersGlobalRandom1_ = 1;
    testsupport::RealTimeScope scope;
    for (int mode = 0; mode < 4; ++mode) {
        r.a.settings_.mono_ = mode == 1;
        r.a.unison_ = mode == 2;
        r.a.chordOn_ = mode == 3;
        for (int n = 0; n < 40; ++n) {
            r.allocator.noteOn(40 + n, 100, n % 3, r.a, 0);
            r.allocator.noteOn(40 + n, 100, 0, r.b, 0);
            if (n % 2) r.tick();
        }
        for (int n = 0; n < 40; ++n) {
            r.a.noteOff(40 + n, n % 3);
            r.b.noteOff(40 + n, 0);
        }
        r.a.setMono(true);
        r.a.setUnison(true);
        r.a.setUnison(false);
        r.a.setMono(false);
        r.a.releaseExternalSources();
        r.a.releaseSustainedVoices();
    }
    r.chords.learnArmed_ = 1;
    r.allocator.noteOn(60, 100, 0, r.a, 0);
    EXPECT_TRUE(scope.clean()) << scope.describe();
}

}  // namespace
