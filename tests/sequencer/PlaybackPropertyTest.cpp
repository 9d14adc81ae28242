/*
 * Plays the sequencer under a stream of random edits, once for each of six seeds. Every round
 * picks one kind of edit, applies it, then advances the rig by a random number of ticks. The play
 * positions are checked after each tick, and the events logged in the round are checked and
 * cleared at its end. No particular tune is expected: only ranges, a minimum amount of output and
 * a consistent scheduler are tested, so a new kind of edit can be added without working out new
 * results.
 */
#include <gtest/gtest.h>

#include <random>

#include "tests/sequencer/SequencerRig.h"

namespace {

// Random edits of every kind while the sequencer plays: every event stays a valid note and the
// play window stays on real steps.
TEST(PlaybackProperty, RandomEditsWhilePlaying) {
    // One seed feeds both the rig and the edit generator, so a failing seed and round can be
    // replayed. The replay holds only for the same build: the standard leaves open how the
    // distributions map their input, and the order in which function arguments are drawn.
    for (std::uint8_t seed = 1; seed <= 6; ++seed) {
        SequencerRig rig(seed);
        std::mt19937 g(seed);
        auto pick = [&](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(g); };
        auto chance = [&] { return std::uniform_real_distribution<float>(0.0f, 1.0f)(g); };
        SequencerSettings& set = rig.seq->settings();
        // Every step starts with a note, pitch 30 on step 0 up to 93 on step 63, so whichever
        // sequence a change or a chain reaches has something to play.
        for (SeqBank& b : rig.seq->banks())
            for (int i = 0; i < SEQ_PER_BANK; ++i)
                for (int k = 0; k < SEQ_STEP_COUNT; ++k)
                    b.sequences[i].steps[k].notes[0] = note(k + 30);
        rig.start(0);
        std::uint32_t t = 0;
        std::size_t notesSent = 0;
        for (int round = 0; round < 400; ++round) {
            // Read anew each round, because an earlier selection or chain may have moved playback
            // to another bank. Drawing from just its first three sequences makes edits hit the
            // same data repeatedly.
            const int bank = rig.seq->currentBank();
            Sequence& s = rig.seq->banks()[bank].sequences[pick(0, 2)];
            SeqStep& st = s.steps[pick(0, 63)];
            // About one edit in four goes to the coin-toss notes instead of the normal ones.
            SeqNote& n = pick(0, 3) == 0 ? st.coinTossNotes[pick(0, 7)] : st.notes[pick(0, 7)];
            switch (pick(0, 19)) {
                case 0:
                    // The offset stops at 23 either way, one unit short of a whole step of 24.
                    // Velocity starts at 1.
                    n = SeqNote{pick(0, 127), chance() * 64.0f, pick(1, 127), pick(-23, 23),
                                pick(0, 1),   pick(0, 1) == 1,  true};
                    break;
                case 1:
                    s.Length = pick(0, 63);
                    break;
                case 2:
                    s.Direction = pick(0, 3);
                    break;
                case 3:
                    s.Swing = chance() * 2.0f - 1.0f;
                    break;
                case 4:
                    s.ClockDiv = chance();
                    s.ClockDivType = pick(0, 3);
                    break;
                case 5:
                    s.PostTimeQtzMode = pick(0, 4);
                    s.Scale = pick(0, 16);
                    s.ScaleRoot = pick(60, 71);
                    s.NoteProbUnipolar = pick(0, 1) == 1;
                    break;
                case 6:
                    st.NoteProbabilityA = chance();
                    st.NoteProbRangeA = pick(0, 60);
                    st.VelocityProbabilityB = chance();
                    st.VelocityProbRangeB = pick(0, 127);
                    st.GateLengthProbabilityA = chance();
                    st.GateLengthProbRangeA = pick(0, 100);
                    st.GateProbabilityA = chance();
                    st.NoteProbabilityB = chance();
                    break;
                case 7:
                    set.transposeOn.store(pick(0, 1) == 1);
                    rig.seq->setKeyTranspose(pick(-60, 60));
                    break;
                case 8:
                    // -1 lies outside the sequences 0 to 15, so a chain can be cut short or left
                    // without any entry.
                    rig.seq->banks()[bank].settings.ChainOrder[pick(0, 7)] = pick(-1, 15);
                    rig.seq->banks()[bank].settings.ChainOneShot = pick(0, 3) == 0;
                    set.chainMode.store(pick(0, 1) == 1);
                    set.chainOrderMode.store(pick(0, 3));
                    break;
                case 9:
                    rig.seq->postCommand(static_cast<SeqCommand>(pick(0, 10)),
                                         {pick(0, 15), pick(0, 15), pick(0, 15), pick(0, 15)});
                    break;
                case 10:
                    rig.seq->selectSequence(pick(0, 15), pick(0, 15), pick(0, 1) == 1);
                    set.seqChangeImmediate.store(pick(0, 1) == 1);
                    break;
                case 11:
                    rig.seq->editLength(static_cast<SequenceLengthEdit>(pick(1, 4)));
                    break;
                case 12:
                    set.stepAdvanceSize.store(pick(0, 3));
                    rig.seq->handleStepInput(pick(0, 1));
                    break;
                case 13:
                    rig.setRecordMode(pick(0, 2));
                    set.recordRequest.store(pick(0, 3) == 0);
                    set.quantisePitch.store(pick(0, 1) == 1);
                    set.recordTimeQuantise.store(pick(0, 4));
                    break;
                case 14:
                    // The release draws its own pitch and source, so it usually matches no held
                    // key. That exercises stray releases as well as keys that stay down.
                    rig.seq->recordNoteOn(pick(0, 127), pick(1, 127), pick(0, 40), pick(0, 1));
                    rig.seq->recordNoteOff(pick(0, 127), pick(0, 40));
                    rig.seq->recordParameter(pick(0, 127), pick(0, 127));
                    break;
                case 15:
                    set.gestureTargets.store(pick(0, 7));
                    set.gestureValue.store(chance());
                    set.eraseHeld.store(pick(0, 5) == 0);
                    set.editTimbre.store(pick(0, 2));
                    set.timbreFilter.store(pick(0, 1) == 1);
                    rig.seq->requestGestureApply(set.gestureTargets.load());
                    break;
                case 16:
                    rig.seq->toggleNote(pick(0, 63), pick(0, 7), pick(0, 1));
                    break;
                case 17:
                    if (pick(0, 1) == 0) {
                        rig.seq->stopTransport();
                    } else {
                        rig.seq->continueTransport();
                    }
                    break;
                case 18:
                    rig.start(t + 1);
                    // The start moved the rig's clock, so t is taken over from it; otherwise the
                    // loop below would go on from an older tick.
                    t = rig.tick;
                    break;
                default:
                    rig.seq->setForceSixteenth(pick(0, 3) == 0);
                    rig.seq->setStepClockPulse(pick(0, 1) == 1);
                    break;
            }
            // At 96 ticks a step, 1 to 300 ticks is anything from a fraction of a step to just
            // over three, so edits fall before, on and after beats.
            const std::uint32_t until = t + static_cast<std::uint32_t>(pick(1, 300));
            while (t < until) {
                rig.step(++t);
                // Looked at after each tick, since a bad position could be back in range by the
                // end of the round.
                for (const PlayPosition& p : rig.seq->positions()) {
                    ASSERT_GE(p.step, 0) << "seed " << int(seed) << " round " << round;
                    ASSERT_LE(p.step, 63) << "seed " << int(seed) << " round " << round;
                    ASSERT_GE(p.sequence, 0);
                    ASSERT_LE(p.sequence, 15);
                }
            }
            for (const SentEvent& e : rig.sent) {
                if (e.kind != MidiEventKind::NoteOn && e.kind != MidiEventKind::NoteOff) continue;
                ++notesSent;
                ASSERT_LE(e.note, 127);
                ASSERT_LE(e.velocity, 127);
                // Bit 0x10 marks a tied note and 8 timbre B, above the low three bits, which gives
                // 31 as the highest value.
                ASSERT_LT(e.channel, 32);
                if (e.kind == MidiEventKind::NoteOn) {
                    // In MIDI a note-on with velocity 0 counts as a note-off, so it would leave
                    // the note unplayed.
                    ASSERT_GE(e.velocity, 1);
                }
            }
            rig.sent.clear();
        }
        // Without a minimum, a seed whose edits silenced the sequencer would pass every check
        // above on an empty log.
        EXPECT_GT(notesSent, 200u) << "seed " << int(seed);
        EXPECT_TRUE(rig.scheduler.verifyStructure());
        EXPECT_LE(rig.scheduler.size(), MidiScheduler::CAPACITY);
    }
}

}  // namespace
