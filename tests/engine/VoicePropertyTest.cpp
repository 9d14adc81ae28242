/*
 * Plays notes through the allocator and both timbre groups and checks the voice bookkeeping, then
 * checks that the same calls pass a real-time scope. The first test draws random steps, compares
 * voice owners and held-note lists after each one, and finally releases everything to look for
 * voices left on. The second walks fixed notes through four modes inside the scope. Both move time
 * on with the rig's tick(), where envelopes and slews take no time, instead of the full voice
 * computation.
 */
#include <gtest/gtest.h>

#include <random>
#include <set>
#include <utility>

#include "tests/engine/RandomPlay.h"
#include "tests/engine/VoiceRig.h"
#include "tests/support/RealTimeScope.h"

namespace {

using voicerig::Rig;

// Every mode on both timbres: poly, mono, unison, chord, with and without dynamic allocation,
// across several voice splits.
TEST(VoiceProperty, RandomNotesLeaveNoStuckVoiceAndRespectTheSplit) {
    // The fixed seed makes a failing round repeatable. One generator runs through all rounds, so
    // an added or removed draw changes everything after it.
    std::mt19937 rng(20240611u);
    for (int round = 0; round < 40; ++round) {
        auto rig = voicerig::makeRig();
        Rig& r = *rig;
        voicerig::RandomPlay play(r, rng);
        play.setUp({0, 3, 7, 10, 14, 0, 0, 0});
        for (TimbreVoiceGroup* g : {&r.a, &r.b}) {
            g->vcaPanSpreadFixedVoice_ = rng() & 1;
            g->vcaPanSpreadRandomize_ = rng() & 1;
        }
        const int countA = play.countA();

        for (int step = 0; step < 600; ++step) {
            const voicerig::RandomPlay::Step s = play.step(4, true);
            if (s.noteOn) {
                // Bit v of the mask stands for voice v, so with eight voices nothing above bit 7
                // may be set.
                ASSERT_EQ(s.mask & ~0xFFu, 0u);
                if (!play.dynamic()) {
                    // Without dynamic allocation a timbre only ever gets its own voices.
                    for (int v = 0; v < 8; ++v) {
                        if ((s.mask & (1u << v)) == 0) continue;
                        ASSERT_EQ(r.voices[v].owner_, s.timbre) << "voice " << v;
                    }
                    ASSERT_LE(std::popcount(s.mask), r.group(s.timbre).voiceCount_);
                }
            }
            // Ticking on about a third of the steps lets several note events meet voices whose
            // pending notes have not started yet.
            if (rng() % 3 == 0) r.tick();

            if (!play.dynamic()) {
                int owned[2] = {0, 0};
                for (const auto& v : r.voices) ++owned[v.owner_];
                ASSERT_EQ(owned[0], countA);
                ASSERT_EQ(owned[1], 8 - countA);
            }
            ASSERT_EQ(r.a.noteList_.size(), play.held(0));
            ASSERT_EQ(r.b.noteList_.size(), play.held(1));
        }

        // Let go of everything: no voice may keep sounding.
        play.releaseAll();
        // A tick starts all pending notes and ends a release in the same pass, so no fade time has
        // to be waited out.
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
    // The scope opens after the rig and the chord are built, which keeps their allocations out of
    // the check.
    testsupport::RealTimeScope scope;
    for (int mode = 0; mode < 4; ++mode) {
        r.a.settings_.mono_ = mode == 1;
        r.a.unison_ = mode == 2;
        r.a.chordOn_ = mode == 3;
        // Each timbre gets 40 starts before the first release, far more than eight voices can
        // hold, so starts also meet voices already in use. The third argument cycles through 0, 1
        // and 2 on timbre A, and the releases below repeat it for the same note.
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
