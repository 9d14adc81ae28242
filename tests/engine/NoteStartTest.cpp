/*
 * Checks what a note-on and a note-off do to the eight voices: which voice is chosen or stolen,
 * what waits behind a steal fade, and how mono, unison, chords, pan spread, detune, sustain and
 * the global modulators respond. Starts go through the allocator and releases through the timbre's
 * group, both answering with a bit mask of voices. A start may only leave a pending note on a
 * voice; the rig's tick carries it out, so tests look at the pending note before a tick and at the
 * voice after it. The last tests cover the velocity curves and the group's random generator by
 * themselves.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "engine/VelocityCurves.h"
#include "tests/engine/VoiceRig.h"

namespace {

using Orvo::OnePole;
using voicerig::Rig;

class NoteStart : public ::testing::Test {
  protected:
    std::unique_ptr<Rig> rig = voicerig::makeRig();
    // Bound to the object the pointer above owns, so the pointer has to be declared, and thereby
    // initialised, first.
    Rig& r = *rig;

    // Returns the voices that were started, one bit each. A mask of 0 leaves the choice to the
    // allocator, while a non-zero mask names the voices to use.
    unsigned on(int timbre, unsigned note, unsigned velocity = 100, int source = 0,
                unsigned mask = 0) {
        return r.allocator.noteOn(note, velocity, source, r.group(timbre), mask);
    }
    // Returns the voices whose gate this release closed; 0 means that no voice was playing the key
    // or that another held note took over.
    unsigned off(int timbre, int note, int source = 0) {
        return r.group(timbre).noteOff(note, source);
    }
};

TEST_F(NoteStart, PolyStealsTheOldestVoiceOfTheTimbre) {
    r.split(4);
    for (unsigned n : {60u, 62u, 64u, 65u}) on(0, n);
    r.tick();
    EXPECT_EQ(on(0, 67), 1u << 0);  // all four sound, none released: voice 0 is oldest
    // Same timbre: no fade, the note starts at once.
    EXPECT_EQ(r.voices[0].note_, 67.0f);
    EXPECT_EQ(r.voices[0].stealFade_, 0);
    // The four earlier starts hold stamps 0 to 3, so stamp 4 makes voice 0 the youngest and the
    // next steal falls on voice 1.
    EXPECT_EQ(r.voices[0].startStamp_, 4u);
    EXPECT_EQ(on(0, 69), 1u << 1);
    // The stolen note's key no longer owns a voice.
    EXPECT_EQ(off(0, 60), 0u);
    EXPECT_EQ(off(0, 67), 1u << 0);
}

TEST_F(NoteStart, VoiceOfTheOtherTimbreAlwaysStartsThroughTheStealFade) {
    // A owns only voice 0, and dynamic allocation lets its second note borrow from B, which is
    // what forces the fade.
    r.split(1);
    r.setDynamic(true);
    on(0, 60);
    r.tick();
    const unsigned mask = on(0, 64);
    ASSERT_EQ(mask, 1u << 1);  // first free voice of timbre B
    const VoiceControlBlock& v = r.voices[1];
    EXPECT_EQ(v.owner_, 1);  // nothing of the new note is written before the fade
    EXPECT_EQ(v.stealFade_, 1);
    EXPECT_EQ(v.pendingCount_, 3);
    EXPECT_EQ(v.gate_, 0);
    EXPECT_EQ(v.pendingNote_.note_, 64.0f);
    EXPECT_EQ(v.pendingNote_.owner_, 0);
    r.tick();
    EXPECT_EQ(v.owner_, 0);
    EXPECT_EQ(v.note_, 64.0f);
    EXPECT_EQ(v.gate_, 1);
}

TEST_F(NoteStart, KeyReleasedDuringAStealStartStartsWithItsGateClosed) {
    r.split(1);
    r.setDynamic(true);
    on(0, 60);
    r.tick();
    ASSERT_EQ(on(0, 64), 1u << 1);
    // The voice still belongs to B, but the waiting note is A's: the release must reach it.
    EXPECT_EQ(off(0, 64), 1u << 1);
    // The release is recorded in the waiting note, because the voice itself still carries B's
    // state until the fade ends.
    EXPECT_EQ(r.voices[1].pendingNote_.gate_, 0);
    // B's releases leave A's waiting note alone.
    r.b.releaseExternalSources();
    // The tick writes the waiting note with its closed gate, so the voice changes hands without
    // sounding.
    r.tick();
    EXPECT_EQ(r.voices[1].gate_, 0);
    EXPECT_FALSE(r.sounding(1));
}

TEST_F(NoteStart, PanSpreadPositions) {
    struct Case {
        const char* what;
        int voices;
        uint8_t even;
        std::vector<float> positions;
    };
    // Even spread places start k of n voices at -0.5 + k / (n - 1) and then begins again: with
    // four voices -0.5, -1/6, 1/6, 0.5, -0.5. A single voice would divide by zero there, so its
    // expected position is 0.
    const Case cases[] = {
        {"L/R alternates from the left", 8, 0, {-0.5f, 0.5f, -0.5f, 0.5f}},
        {"EVEN over four voices", 4, 1, {-0.5f, -1.0f / 6, 1.0f / 6, 0.5f, -0.5f, -1.0f / 6}},
        {"EVEN over two voices", 2, 1, {-0.5f, 0.5f, -0.5f}},
        {"EVEN with a single voice stays centred", 1, 1, {0.0f, 0.0f, 0.0f}},
    };
    for (const Case& c : cases) {
        auto local = voicerig::makeRig();
        local->split(c.voices);
        local->a.vcaPanSpreadFixedVoice_ = c.even;
        for (size_t i = 0; i < c.positions.size(); ++i) {
            const unsigned mask = local->allocator.noteOn(40 + i, 100, 0, local->a, 0);
            ASSERT_NE(mask, 0u) << c.what;
            // The lowest set bit of the mask is the voice number; the assertion above rules out an
            // empty mask, for which this would give the bit width.
            const int v = std::countr_zero(mask);
            EXPECT_NEAR(local->voices[v].pendingNote_.spreadPosition_, c.positions[i], 1e-6f)
                << c.what << " start " << i;
            local->tick();
        }
    }
}

TEST_F(NoteStart, RandomPanSpreadStaysInsideAndIsNeverNotANumber) {
    // With one voice an even spread has no steps to divide by, which is where a NaN could arise.
    // The seed makes the draws the same in every run.
    r.split(1);
    r.a.seedRandom(987654321u);
    for (uint8_t even : {0, 1}) {
        r.a.vcaPanSpreadFixedVoice_ = even;
        r.a.vcaPanSpreadRandomize_ = 1;
        for (int i = 0; i < 200; ++i) {
            on(0, 60 + i % 12);
            const float p = r.voices[0].pendingNote_.spreadPosition_;
            ASSERT_FALSE(std::isnan(p));
            ASSERT_GE(p, -0.5f);
            // The range is half open: -0.5 may occur, 0.5 may not.
            ASSERT_LT(p, 0.5f);
            off(0, 60 + i % 12);
            r.tick();
        }
    }
}

TEST_F(NoteStart, MonoFollowsTheNewestHeldNote) {
    r.split(4);
    r.a.setMono(true);
    r.a.triggersGlobalEnvelope1_ = 1;
    EXPECT_EQ(on(0, 60), 1u);
    EXPECT_EQ(on(0, 64), 1u);
    EXPECT_EQ(on(0, 67), 1u);
    r.tick();
    EXPECT_EQ(r.voices[0].note_, 67.0f);
    EXPECT_EQ(r.envelope1.envelope_.stage_, OnePole::STAGE_ATTACK);

    struct Step {
        int release;
        float note;
        bool gateOpen;
        bool envelopeClosed;
    };
    // The keys 60, 64 and 67 are held. Letting go of 67 falls back to 64 with the gate open,
    // letting go of 60 changes nothing audible, and letting go of 64 empties the list, which
    // closes the gate and the global envelope.
    const Step steps[] = {
        {67, 64.0f, true, false}, {60, 64.0f, true, false}, {64, 64.0f, false, true}};
    for (const Step& s : steps) {
        // A release that leaves other keys held closes no voice and so returns 0; the last one
        // returns voice 0.
        EXPECT_EQ(off(0, s.release), s.gateOpen ? 0u : 1u) << s.release;
        r.tick();
        EXPECT_EQ(r.voices[0].note_, s.note) << s.release;
        EXPECT_EQ(r.voices[0].gate_ != 0, s.gateOpen) << s.release;
        EXPECT_EQ(r.envelope1.envelope_.stage_ == OnePole::STAGE_RELEASE, s.envelopeClosed);
    }
    EXPECT_EQ(r.a.lastNoteOffEvent_, 1);
    // The timbre owns four voices, yet mono must keep to the lowest.
    for (int v = 1; v < 8; ++v) EXPECT_FALSE(r.sounding(v));
}

TEST_F(NoteStart, SwitchingMonoAndUnisonWithNotesHeld) {
    r.split(4);
    on(0, 60);
    on(0, 64);
    r.tick();
    r.a.setMono(true);
    r.tick();
    EXPECT_EQ(r.voices[0].note_, 64.0f);  // the lowest voice plays the newer note
    EXPECT_TRUE(r.sounding(0));
    EXPECT_FALSE(r.sounding(1));
    r.a.setMono(false);  // switching off releases nothing
    r.tick();
    EXPECT_TRUE(r.sounding(0));

    // Unison replaces the sync mode while it is on. Starting from 1, it reads 3 during unison and
    // must return to 1 afterwards.
    r.a.settings_.oscillatorsSyncMode_ = 1;
    r.a.setUnison(true);
    r.tick();
    EXPECT_EQ(r.a.settings_.oscillatorsSyncMode_, 3);
    for (int v = 0; v < 4; ++v) EXPECT_EQ(r.voices[v].note_, 64.0f) << v;
    // Unlike leaving mono, leaving unison releases all of the timbre's voices.
    r.a.setUnison(false);
    r.tick();
    EXPECT_EQ(r.a.settings_.oscillatorsSyncMode_, 1);
    for (int v = 0; v < 4; ++v) EXPECT_FALSE(r.sounding(v)) << v;
}

TEST_F(NoteStart, UnisonTakesMissingVoicesFromTheAllocator) {
    r.split(2);
    r.setDynamic(true);
    r.a.unison_ = 1;
    // Unison wants three voices while A owns two, so the allocator has to supply voice 2 from B.
    r.a.voiceCount_ = 3;
    const unsigned mask = on(0, 60);
    EXPECT_EQ(mask, 0b111u);
    EXPECT_EQ(r.a.unisonVoices_, 0b111);
    // The borrowed voice was spread by its number among the unison voices.
    EXPECT_NEAR(r.voices[2].pendingNote_.oscDetune_, -3.0f / 2, 1e-6f);
    // Until this tick the borrowed voice still belongs to B and merely holds A's pending note.
    r.tick();
    EXPECT_EQ(r.voices[2].owner_, 0);
    EXPECT_EQ(off(0, 60), 0b111u);  // last note: every unison voice closes
}

TEST_F(NoteStart, UnisonStartsOnlyForTheNewestNote) {
    r.split(4);
    r.a.unison_ = 1;
    r.a.voiceCount_ = 4;
    EXPECT_EQ(on(0, 60), 0b1111u);
    EXPECT_EQ(on(0, 60, 100, 0, 0b0110), 0b0110u);  // a mask names the voices
    // With a voice count of 0 there is nothing to start, and the empty mask says so.
    r.a.voiceCount_ = 0;
    EXPECT_EQ(on(0, 62), 0u);
}

TEST_F(NoteStart, DetuneFactorsForOneToEightVoices) {
    // Outside unison, the factor comes from this table by voice position alone, whatever the
    // number of voices or the sync mode.
    constexpr std::array<float, 8> table{0.1f, -0.1f, 0.2f, -0.2f, 0.3f, -0.3f, 0.4f, -0.4f};
    for (int n = 1; n <= 8; ++n) {
        r.split(n);
        for (int sync : {0, 3}) {
            r.a.settings_.oscillatorsSyncMode_ = sync;
            for (int unison : {0, 1}) {
                r.a.unison_ = static_cast<uint8_t>(unison);
                for (int h = 0; h < n; ++h) {
                    // Unison spreads outwards in pairs: odd positions get h / n, even ones -(h +
                    // 1) / n. Four voices give -0.25, 0.25, -0.75, 0.75.
                    const float spread = (h % 2 == 1) ? float(h) / n : -float(h + 1) / n;
                    const float mod = unison ? spread : table[h];
                    // With sync mode 3 in unison the lowest voice stays at 0 as the reference and
                    // the others are scaled by 60, so 0.25 becomes 15. The modulation oscillator's
                    // factor takes no notice of sync.
                    const float osc =
                        !unison ? table[h] : (sync == 3 ? (h == 0 ? 0.0f : spread * 60) : spread);
                    EXPECT_NEAR(r.a.modOscDetuneFactor(h), mod, 1e-5f) << n << " " << h;
                    EXPECT_NEAR(r.a.oscDetuneFactor(h), osc, 1e-4f)
                        << n << " " << h << " sync " << sync;
                }
            }
        }
    }
    // Four voices in unison with sync: 0, 15, -45, 45 for the oscillators.
    r.split(4);
    r.a.unison_ = 1;
    r.a.settings_.oscillatorsSyncMode_ = 3;
    EXPECT_NEAR(r.a.oscDetuneFactor(1), 15.0f, 1e-4f);
    EXPECT_NEAR(r.a.oscDetuneFactor(2), -45.0f, 1e-4f);
    EXPECT_NEAR(r.a.modOscDetuneFactor(2), -0.75f, 1e-6f);
}

TEST_F(NoteStart, DetuneFactorsOfAVoiceAboutToJoin) {
    // Voice 5 belongs to B throughout, so A is asked about a voice that it does not own yet.
    r.split(0);  // A has no voices
    r.a.voiceCount_ = 0;
    // A voice count of 0 makes the oscillator factor 0, while the modulation oscillator still
    // takes table entry 5, -0.3.
    EXPECT_EQ(r.a.oscDetuneFactor(5), 0.0f);
    EXPECT_NEAR(r.a.modOscDetuneFactor(5), -0.3f, 1e-6f);
    r.a.voiceCount_ = 4;
    EXPECT_NEAR(r.a.oscDetuneFactor(5), -0.3f, 1e-6f);
    r.a.unison_ = 1;
    EXPECT_EQ(r.a.oscDetuneFactor(5), 0.0f);  // not among the unison voices
    // Once voice 5 is marked as a unison voice, the spread rule applies to its number: h = 5 is
    // odd, so 5 / 4.
    r.a.unisonVoices_ = 1u << 5;
    EXPECT_NEAR(r.a.oscDetuneFactor(5), 5.0f / 4, 1e-6f);
}

TEST_F(NoteStart, ChordStartsOneVoicePerIntervalAndOneNoteOffReleasesThem) {
    r.a.chordOn_ = 1;
    // Intervals are semitones added to the key, 60 giving 60, 64 and 67. The count decides how
    // many are used, so the trailing zeros start no further voices.
    r.chords.singleChord_.intervals_ = {0, 4, 7, 0, 0, 0, 0, 0};
    r.chords.singleChord_.count_ = 3;
    const unsigned mask = on(0, 60);
    ASSERT_EQ(mask, 0b111u);
    r.tick();
    // Each voice remembers the key that was pressed next to the note it sounds, which lets one
    // note-off for 60 find all three.
    for (int v = 0; v < 3; ++v) EXPECT_EQ(r.voices[v].playedNote_, 60.0f);
    EXPECT_EQ(r.voices[0].note_, 60.0f);
    EXPECT_EQ(r.voices[1].note_, 64.0f);
    EXPECT_EQ(r.voices[2].note_, 67.0f);
    EXPECT_EQ(off(0, 60), 0b111u);

    // A mask limits the chord to its voices.
    EXPECT_EQ(on(0, 50, 100, 0, 0b1010'0000), 0b1010'0000u);
    // Per-key chords come from the working table.
    r.chords.chordKey_ = 1;
    // Key 70 gets a single interval of -12, so the voice sounds 58.
    r.chords.editMapToWrite().entries_[70].intervals_[0] = -12;
    r.chords.editMapToWrite().entries_[70].count_ = 1;
    const unsigned one = on(0, 70);
    ASSERT_EQ(std::popcount(one), 1);
    r.tick();
    EXPECT_EQ(r.voices[std::countr_zero(one)].note_, 58.0f);
}

TEST_F(NoteStart, ChordCountFromAStoredMapIsLimitedToEightIntervals) {
    r.a.chordOn_ = 1;
    r.chords.chordKey_ = 1;
    r.split(4);
    r.setDynamic(true);
    struct Case {
        int32_t count;
        int voices;
    };
    // Counts beyond the eight intervals an entry holds are cut to 8, and negative ones start
    // nothing; reading on without that limit would leave the array.
    for (const Case c : {Case{9, 8}, Case{2000000000, 8}, Case{-5, 0}, Case{0, 0}, Case{3, 3}}) {
        auto local = voicerig::makeRig();
        local->a.chordOn_ = 1;
        local->chords.chordKey_ = 1;
        local->chords.editMapToWrite().entries_[60].count_ = c.count;
        EXPECT_EQ(std::popcount(local->allocator.noteOn(60, 100, 0, local->a, 0)), c.voices)
            << c.count;
    }
}

TEST_F(NoteStart, LearnStepTakesTheStagedNotes) {
    // The staged keys form a ring in which -1 marks an empty slot, and reading begins at the start
    // slot. Intervals are taken relative to the key pressed, here 60: starting at slot 6, the keys
    // 60, 64, 67, 70 become 0, 4, 7, 10. With nothing staged the key learns the single interval 0
    // and plays itself.
    struct Case {
        const char* what;
        std::array<int32_t, 8> staged;
        int32_t start;
        std::vector<int32_t> intervals;
    };
    const Case cases[] = {
        {"three notes from slot 0", {60, 64, 67, -1, -1, -1, -1, -1}, 0, {0, 4, 7}},
        {"wraps from 7 to 0", {67, 70, -1, -1, -1, -1, 60, 64}, 6, {0, 4, 7, 10}},
        {"skips empty slots to the first note", {-1, -1, 55, 62, -1, -1, -1, -1}, 0, {-5, 2}},
        {"all eight", {60, 61, 62, 63, 64, 65, 66, 67}, 3, {3, 4, 5, 6, 7, 0, 1, 2}},
        {"nothing staged", {-1, -1, -1, -1, -1, -1, -1, -1}, 0, {0}},
    };
    for (const Case& c : cases) {
        auto local = voicerig::makeRig();
        ChordManager& chords = local->chords;
        int accepted = 0;
        chords.keyAcceptedCallback_ = [&] { ++accepted; };
        chords.learnArmed_ = 1;
        chords.chordKey_ = 1;
        // A map other than 0 is selected, so that the learned entry is shown to land in the
        // current map.
        chords.setCurrentMap(2);
        // The ring as the note intake and the screen may leave it.
        for (std::size_t i = 0; i < c.staged.size(); ++i) chords.stagedKeys_[i] = c.staged[i];
        chords.stagedStart_ = c.start;
        const unsigned mask = local->allocator.noteOn(60, 100, 0, local->a, 0);
        const ChordEntry& learned = chords.keyMap(2).entries_[60];
        ASSERT_EQ(learned.count_, static_cast<int32_t>(c.intervals.size())) << c.what;
        for (size_t i = 0; i < c.intervals.size(); ++i)
            EXPECT_EQ(learned.intervals_[i], c.intervals[i]) << c.what;
        // The stored map and the working copy must agree after the learn step, since chords are
        // played from the working copy.
        EXPECT_EQ(chords.editMap().entries_[60].count_, learned.count_);
        // Learning disarms itself after one key and reports it once.
        EXPECT_EQ(chords.learnArmed_.load(), 0);
        EXPECT_EQ(accepted, 1);
        // The key that teaches the chord also plays it, with one voice per interval.
        EXPECT_EQ(std::popcount(mask), static_cast<int>(c.intervals.size())) << c.what;
    }
}

TEST_F(NoteStart, LearnStepIgnoresInternalSources) {
    r.chords.learnArmed_ = 1;
    r.chords.stageNote(60);
    r.chords.stageNote(64);
    // Source 33 is an internal generator, so its note neither uses up the armed step nor changes
    // the key's entry, which keeps its single interval.
    on(0, 60, 100, 33);
    EXPECT_EQ(r.chords.learnArmed_.load(), 1);
    EXPECT_EQ(r.chords.keyMap(0).entries_[60].count_, 1);
}

TEST_F(NoteStart, SustainKeepsReleasedVoicesUntilThePedalGoes) {
    r.split(4);
    r.a.settings_.sustainPedalDown_ = 1;
    on(0, 60);
    on(0, 64);
    r.tick();
    // The voice is returned as released even under the pedal: its gate closes, but its envelopes
    // do not enter release.
    EXPECT_EQ(off(0, 60), 1u);
    r.tick();
    EXPECT_EQ(r.voices[0].gate_, 0);
    EXPECT_TRUE(r.sounding(0));  // the envelope goes on
    r.a.settings_.sustainPedalDown_ = 0;
    // All bits are set first so that the cleared ones stand out. Each of the three low bytes has
    // one bit per voice, and 0x0D is 1101 in binary: voices 0, 2 and 3.
    r.hardware->words_.gateWord_ = 0xFFFFFFFFu;
    r.a.releaseSustainedVoices();
    EXPECT_EQ(r.voices[0].vcaEnvelope_.stage_, OnePole::STAGE_RELEASE);
    EXPECT_EQ(r.voices[0].filterEnvelope_.stage_, OnePole::STAGE_RELEASE);
    // Voice 0 and the group's silent voices 2 and 3 have their gate bits cleared; voice 1 is held.
    EXPECT_EQ(r.hardware->words_.gateWord_, 0xFFFFFFFFu & ~(0x0D0D0Du));
    EXPECT_TRUE(r.sounding(1));  // still held
}

TEST_F(NoteStart, SustainOffForTheTimbreReleasesAtOnce) {
    r.split(4);
    r.a.settings_.sustainPedalDown_ = 1;
    // With sustain off for the timbre the pedal has no hold, so the note-off puts the envelope
    // into release without a tick.
    r.a.settings_.sustainOn_ = 0;
    on(0, 60);
    r.tick();
    off(0, 60);
    EXPECT_EQ(r.voices[0].vcaEnvelope_.stage_, OnePole::STAGE_RELEASE);
}

TEST_F(NoteStart, SplitChangeWhileNotesSound) {
    r.split(4);
    for (unsigned n : {60u, 62u, 64u, 65u}) on(0, n);
    r.tick();
    // Voices now belong to the timbres by number: A keeps 0 and 1, B has 2 to 7. The notes 64 and
    // 65 lose their voices, although their keys are still down.
    r.split(2);  // voices 2 and 3 go to B and are released
    r.tick();
    EXPECT_TRUE(r.sounding(0));
    EXPECT_FALSE(r.sounding(2));
    EXPECT_EQ(off(0, 64), 0u);  // its voice now belongs to B
    const unsigned bMask = on(1, 72);
    EXPECT_EQ(bMask, 1u << 2);
    EXPECT_EQ(on(0, 67), 0u + (1u << 0));  // A steals among its own two voices only
    r.tick();
    // Includes keys whose voices were stolen or moved to B; releasing them must disturb no other
    // note.
    for (int n : {60, 62, 65, 67}) off(0, n);
    off(1, 72, 0);
    r.tick();
    for (int v = 0; v < 8; ++v) EXPECT_FALSE(r.sounding(v)) << v;
}

TEST_F(NoteStart, GlobalModulatorsFollowEveryNoteStart) {
    r.split(8);  // timbre B has no voices
    r.b.triggersGlobalRandom1_ = 1;
    r.b.triggersGlobalEnvelope2_ = 1;
    r.lfo2.kbReset_ = 1;
    r.lfo1.lfo_.oneShot_ = 0;
    r.envelope2.velocity_ = 1;
    r.envelope2.velocityAmount_ = 1.0f;
    r.envelope2.velocityCurve_ = 0;
    // A copy, because the redraw changes the generator in place.
    const GlobalRandom before = r.random1;
    // B owns no voice and starts none, but its trigger settings must still reach the global
    // modulators.
    EXPECT_EQ(on(1, 60, 64), 0u);  // no voice, still re-drawn
    EXPECT_NE(r.random1[0], before[0]);
    // The second output is the first one stretched to -1 to 1: a draw of 0.75 would read 0.5.
    EXPECT_NEAR(r.random1[1], 2 * r.random1[0] - 1, 1e-6f);
    EXPECT_EQ(r.envelope2.envelope_.stage_, OnePole::STAGE_ATTACK);
    // This is curve 0 at velocity 64, taken unscaled because the amount is 1.
    EXPECT_NEAR(r.envelope2.velocityFactor_, 0.2580018f, 1e-5f);
    EXPECT_EQ(r.lfo2.lfo_.resetRequest_, 1);
    EXPECT_EQ(r.lfo1.lfo_.resetRequest_, 0);
    EXPECT_EQ(r.b.firstNoteOnEvent_, 1);
}

TEST_F(NoteStart, FirstNoteOfAPhraseRestartsGlobalModeLfos) {
    r.split(4);
    r.a.settings_.lfo1KbReset_ = 1;  // GLOBAL
    r.a.settings_.lfo2KbReset_ = 1;
    r.a.settings_.lfo2GlobalPerVoice_ = 1;  // PER-VOICE
    on(0, 60);
    for (int v = 0; v < 4; ++v) EXPECT_EQ(r.voices[v].lfo1_.resetRequest_, 1) << v;
    EXPECT_EQ(r.voices[1].lfo2_.resetRequest_, 0);
    EXPECT_EQ(r.a.lfo1_.resetRequest_, 1);
    EXPECT_EQ(r.a.lfo2_.resetRequest_, 1);
    // Requests are cleared by hand so that a new one from the second start can be told from an old
    // one. Voice 2 keeps its old request on purpose.
    r.voices[1].lfo1_.resetRequest_ = 0;
    r.a.lfo1_.resetRequest_ = 0;
    r.a.lfo2_.resetRequest_ = 0;
    r.tick();
    on(0, 62);  // a voice is busy: only the per-voice timbre LFO restarts
    EXPECT_EQ(r.voices[2].lfo1_.resetRequest_, 1);  // from the previous start
    EXPECT_EQ(r.voices[1].lfo1_.resetRequest_, 0);
    EXPECT_EQ(r.a.lfo1_.resetRequest_, 0);
    EXPECT_EQ(r.a.lfo2_.resetRequest_, 1);
}

TEST_F(NoteStart, SourceReleases) {
    r.split(8);
    on(0, 60, 100, 0);
    on(0, 61, 100, 35);
    on(0, 62, 100, 33);
    on(0, 63, 100, 17);
    r.tick();
    // Takes the note from source 35 only. Source 33 outlasts both kinds of release, although its
    // entry has left the list by the end.
    r.a.releaseInternalSources();
    r.tick();
    EXPECT_FALSE(r.sounding(1));
    EXPECT_TRUE(r.sounding(2));
    EXPECT_EQ(r.a.noteList_.size(), 3u);
    r.a.releaseExternalSources();
    r.tick();
    EXPECT_FALSE(r.sounding(0));
    EXPECT_FALSE(r.sounding(3));
    EXPECT_TRUE(r.sounding(2));
    // The list can be empty while a voice still sounds: voice 2 plays on without an entry.
    EXPECT_TRUE(r.a.noteList_.empty());
    r.a.forgetVoiceNote(0);  // no voice named: nothing happens
}

TEST_F(NoteStart, ForgetVoiceNoteRemovesThatVoicesNote) {
    r.split(8);
    on(0, 60, 100, 5);
    on(0, 64, 100, 5);
    // Bit 0 names voice 0; bit 8 lies beyond the eight voices and must be ignored.
    r.a.forgetVoiceNote(0b1'0000'0001u << 0);
    std::vector<int> held;
    r.a.noteList_.forEach([&](const NoteEntry& n) { held.push_back(n.note_); });
    EXPECT_EQ(held, std::vector<int>{64});
}

TEST(VelocityCurves, TellingPointsAndFactorLimits) {
    struct Point {
        int row;
        int velocity;
        float value;
    };
    const Point points[] = {
        {0, 0, 0.0078740f},  {0, 58, 0.2306138f}, {1, 0, 0.0078740f},
        {1, 64, 0.2055943f}, {2, 64, 0.1330247f},
    };
    for (const Point& p : points)
        EXPECT_NEAR(velocity_curves::TABLE[p.row][p.velocity], p.value, 1e-5f)
            << p.row << " " << p.velocity;
    // The telling points above the knee and the end are met exactly.
    const Point exact[] = {
        {0, 64, 0.2580018f},  {0, 96, 0.5480006f},  {0, 112, 0.8219129f}, {0, 120, 1.0f},
        {1, 96, 0.3673718f},  {1, 112, 0.6867334f}, {1, 121, 1.0f},       {2, 96, 0.2237133f},
        {2, 112, 0.5285833f}, {2, 122, 1.0f},       {2, 127, 1.0f},
    };
    for (const Point& p : exact)
        EXPECT_EQ(velocity_curves::TABLE[p.row][p.velocity], p.value) << p.row << " " << p.velocity;
    // Equal steps up to the knee, then every step larger than the one before up to 1.0.
    for (int r = 0; r < velocity_curves::ROWS; ++r) {
        const auto& row = velocity_curves::TABLE[static_cast<std::size_t>(r)];
        const auto& shape = velocity_curves::SHAPES[static_cast<std::size_t>(r)];
        // The difference is taken in double, so comparing neighbouring steps adds no rounding
        // beyond that of the stored floats.
        const auto step = [&](int v) { return double(row[v]) - double(row[v - 1]); };
        for (int v = 1; v <= shape.knee; ++v)
            EXPECT_NEAR(step(v), shape.step, 1e-6) << r << " " << v;
        for (int v = shape.knee + 1; v <= shape.fullFrom; ++v)
            EXPECT_GT(step(v), step(v - 1)) << r << " " << v;
        // From this velocity on the curve is exactly 1.0, so the highest velocities all give full
        // level.
        for (int v = shape.fullFrom; v < 128; ++v) EXPECT_EQ(row[v], 1.0f);
    }

    EXPECT_FLOAT_EQ(velocity_curves::factor(0, 64, 0.0f), 1.0f);
    EXPECT_NEAR(velocity_curves::factor(0, 64 + 128, 1.0f), 0.2580018f, 1e-6f);  // low 7 bits
    // The result itself is limited, not just the amount: an amount held to 1 would give 0.0078740
    // here, whereas 0 is expected. A negative amount ends at 1, and NaN gives 0.
    EXPECT_EQ(velocity_curves::factor(0, 0, 2.0f), 0.0f);
    EXPECT_EQ(velocity_curves::factor(0, 0, -1.0f), 1.0f);
    EXPECT_EQ(velocity_curves::factor(0, 0, std::nanf("")), 0.0f);
}

TEST_F(NoteStart, SoftStartWhenTheNewVelocityIsLower) {
    r.split(1);
    r.a.settings_.vcaEnvelopeVelocityAmount_ = 1.0f;
    on(0, 60, 127);
    r.tick();
    EXPECT_EQ(r.voices[0].velocitySlew_.value_, 1.0f);
    // Starting at once would play the new note at the old, higher level, so the voice keeps note
    // 60 while its velocity slews down.
    on(0, 62, 40);  // quieter and a new note: wait for the velocity to slew down
    EXPECT_EQ(r.voices[0].stealFade_, 0);
    EXPECT_EQ(r.voices[0].note_, 60.0f);
    EXPECT_LT(r.voices[0].velocitySlew_.target_, 1.0f);
    on(0, 62, 127);  // louder again: at once
    EXPECT_EQ(r.voices[0].note_, 62.0f);
}

}  // namespace

namespace {

TEST(VoiceGroupRandom, StepWrapsAtThirtyTwoBitsAndSeedsAreClamped) {
    auto rig = voicerig::makeRig();
    TimbreVoiceGroup& g = rig->a;
    struct Case {
        uint32_t seed;
        uint32_t state;  // after clamping
        uint32_t next;
    };
    // Seeds are held to 1 to 2147483563, as a state of 0 would stay 0 for good. The product wraps
    // at 32 bits before the modulo: 2147483563 * 40014 wraps to 4291566106, which leaves
    // 2144082543. A 64-bit product would leave 0.
    const Case cases[] = {
        {1u, 1u, 40014u},
        {0u, 1u, 40014u},
        {0xFFFFFFFFu, 2147483563u, static_cast<uint32_t>(2147483563u * 40014u) % 2147483563u},
        {2147483562u, 2147483562u, static_cast<uint32_t>(2147483562u * 40014u) % 2147483563u},
    };
    for (const Case& c : cases) {
        g.seedRandom(c.seed);
        EXPECT_EQ(g.randomState_, c.state);
        const float u = g.nextRandom();
        EXPECT_EQ(g.randomState_, c.next);
        // The divisor is 2 to the power 31, above the largest possible state of 2147483562. Even
        // that state rounds down as a float, so the result stays below 1.0.
        EXPECT_FLOAT_EQ(u, static_cast<float>(c.next) / 2147483648.0f);
        EXPECT_LT(u, 1.0f);
    }
}

}  // namespace
