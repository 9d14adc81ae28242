/*
 * Checks which notes the sequencer sends and at which tick. Each test writes steps straight into a
 * sequence, starts the rig, runs it to a chosen tick and compares the logged events with a list
 * worked out by hand. At the default division a step lasts 96 ticks and the first one sounds one
 * step after the start, so step k falls at 96 (k + 1). An offset unit is 1/24 of a step, or 4
 * ticks, and Length holds the index of the last step, not the number of steps. Most runs end a
 * little after the last expected beat, so an extra or missing note shows up in the comparison.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <set>

#include "tests/sequencer/SequencerRig.h"

namespace {

using Kind = MidiEventKind;
using On = std::pair<std::uint32_t, int>;

struct Expected {
    std::uint32_t tick;
    Kind kind;
    int channel, note, velocity;
};

// Compares the whole log in order, so events that share a tick must also come in the listed order.
// The size check has to come first: it leaves the helper on a mismatch, before the loop could
// index past the shorter list. It ends the helper only, not the calling test.
void expectNotes(const SequencerRig& rig, const std::vector<Expected>& expected) {
    const std::vector<SentEvent> got = rig.notes();
    ASSERT_EQ(got.size(), expected.size());
    for (std::size_t i = 0; i < got.size(); ++i) {
        EXPECT_EQ(got[i].tick, expected[i].tick) << "event " << i;
        EXPECT_EQ(got[i].kind, expected[i].kind) << "event " << i;
        EXPECT_EQ(got[i].channel, expected[i].channel) << "event " << i;
        EXPECT_EQ(got[i].note, expected[i].note) << "event " << i;
        EXPECT_EQ(got[i].velocity, expected[i].velocity) << "event " << i;
    }
}

// Four steps at a sixteenth (96 ticks): a short note, a tied whole-step note, an early note and a
// two-timbre chord with a late timbre-B note.
void fourSteps(Sequence& s) {
    s.Length = 3;
    s.steps[0].notes[0] = note(60);
    s.steps[1].notes[0] = note(62, 1.0f, 90, 0, 0, true);
    // Twelve units early is 48 ticks, so this note sounds at 240 instead of 288.
    s.steps[2].notes[0] = note(64, 0.5f, 100, -12);
    s.steps[3].notes[0] = note(67);
    // Six units late is 24 ticks, from 384 to 408. The quarter-step gate then runs 24 ticks and
    // ends one tick early, at 431.
    s.steps[3].notes[1] = note(71, 0.25f, 80, 6, 1);
}

TEST(Playback, StraightStepsOffsetsTiesAndTimbresOverTwoRounds) {
    SequencerRig rig;
    fourSteps(rig.seq->currentSequence());
    rig.start(0);
    // 818 is past the last note-off of round two at 815 and before round three would begin at 864.
    rig.runTo(2 * 384 + 50);
    std::vector<Expected> round;
    for (std::uint32_t r = 0; r < 2; ++r) {
        const std::uint32_t b = r * 384;
        // An untied gate ends one tick early: 96 + 48 - 1 = 143. The tied note lasts its full 96
        // ticks, from 192 to 288, and carries 0x10 in its channel. Channel 9 is slot 1 plus 8 for
        // timbre B.
        const std::vector<Expected> one = {
            {b + 96, Kind::NoteOn, 0, 60, 100},    {b + 143, Kind::NoteOff, 0, 60, 0},
            {b + 192, Kind::NoteOn, 0x10, 62, 90}, {b + 240, Kind::NoteOn, 0, 64, 100},
            {b + 287, Kind::NoteOff, 0, 64, 0},    {b + 288, Kind::NoteOff, 0x10, 62, 0},
            {b + 384, Kind::NoteOn, 0, 67, 100},   {b + 408, Kind::NoteOn, 9, 71, 80},
            {b + 431, Kind::NoteOff, 0, 67, 0},    {b + 431, Kind::NoteOff, 9, 71, 0},
        };
        round.insert(round.end(), one.begin(), one.end());
    }
    expectNotes(rig, round);
}

TEST(Playback, SwingDelaysEverySecondStepAndStretchesOffsets) {
    SequencerRig rig;
    Sequence& s = rig.seq->currentSequence();
    s.Length = 3;
    // Half a step of swing moves steps 1 and 3 from 192 and 384 to 240 and 432, while even steps
    // keep their beats. The gap after step 0 grows to 144 ticks.
    s.Swing = 0.5f;
    for (int i = 0; i < 4; ++i) s.steps[i].notes[0] = note(60 + i);
    // Offset 12 is half the way to the next step. With the swung gap of 144 ticks that is 72
    // ticks, so the note sounds at 168 and not at 144.
    s.steps[0].notes[1] = note(72, 0.5f, 100, 12);
    rig.start(0);
    rig.runTo(850);
    const std::vector<On> expected = {{96, 60},  {168, 72}, {240, 61}, {288, 62}, {432, 63},
                                      {480, 60}, {552, 72}, {624, 61}, {672, 62}, {816, 63}};
    EXPECT_EQ(rig.ons(), expected);
}

TEST(Playback, DivisionOfTheSequenceSetsTheStepLength) {
    // Type 1 shortens the step to two thirds (96 to 64) and type 2 lengthens it by half (96 to
    // 144). Lower values of the division give longer steps: 0.6 gives 192 and 0.5 gives 384.
    struct Case {
        float clockDiv;
        int type;
        std::uint32_t period;
    } cases[] = {{0.72f, 0, 96}, {0.72f, 1, 64}, {0.72f, 2, 144}, {0.6f, 0, 192}, {0.5f, 0, 384}};
    for (const Case& c : cases) {
        SequencerRig rig;
        Sequence& s = rig.seq->currentSequence();
        s.ClockDiv = c.clockDiv;
        s.ClockDivType = c.type;
        // The full-length gate puts the note-off right before the next note-on, so the three
        // events pin down both the start and the length of a step.
        s.steps[0].notes[0] = note(60, 1.0f);
        s.steps[1].notes[0] = note(61);
        rig.start(0);
        rig.runTo(3 * c.period);
        const std::vector<SentEvent> n = rig.notes();
        ASSERT_GE(n.size(), 3u) << c.clockDiv << " type " << c.type;
        EXPECT_EQ(n[0].tick, c.period);
        EXPECT_EQ(n[1].tick, 2 * c.period - 1);  // a whole-step gate ends one tick early
        EXPECT_EQ(n[2].tick, 2 * c.period);
    }
}

TEST(Playback, DirectionsWalkTheSteps) {
    // Direction 1 starts on the last step. Direction 2 turns round without repeating the end
    // steps, so four steps make a cycle of six: 0, 1, 2, 3, 2, 1.
    struct Case {
        int direction;
        std::vector<int> steps;
    } cases[] = {
        {0, {0, 1, 2, 3, 0, 1, 2, 3, 0}},
        {1, {3, 2, 1, 0, 3, 2, 1, 0, 3}},
        {2, {0, 1, 2, 3, 2, 1, 0, 1, 2, 3, 2, 1, 0}},
    };
    for (const Case& c : cases) {
        SequencerRig rig;
        Sequence& s = rig.seq->currentSequence();
        s.Length = 3;
        s.Direction = c.direction;
        for (int i = 0; i < 4; ++i) s.steps[i].notes[0] = note(60 + i);
        rig.start(0);
        // The n-th note sounds at 96 n, so the extra 10 ticks include the last listed note and
        // stop well before another.
        rig.runTo(96 * static_cast<std::uint32_t>(c.steps.size()) + 10);
        std::vector<int> played;
        for (const On& on : rig.ons()) played.push_back(on.second - 60);
        EXPECT_EQ(played, c.steps) << "direction " << c.direction;
    }
}

TEST(Playback, RandomDirectionPlaysEachStepOncePerRoundNeverStartingOnZero) {
    SequencerRig rig(3);
    Sequence& s = rig.seq->currentSequence();
    s.Length = 4;
    s.Direction = 3;
    for (int i = 0; i < 5; ++i) s.steps[i].notes[0] = note(60 + i);
    rig.start(0);
    rig.runTo(96 * 25 + 10);
    const std::vector<On> ons = rig.ons();
    ASSERT_EQ(ons.size(), 25u);
    for (std::size_t round = 0; round < 5; ++round) {
        // A set drops duplicates, so five entries out of five notes mean that no step was repeated
        // or left out in the round.
        std::set<int> steps;
        for (std::size_t i = 0; i < 5; ++i) steps.insert(ons[round * 5 + i].second - 60);
        EXPECT_EQ(steps.size(), 5u) << "round " << round;
        EXPECT_NE(ons[round * 5].second, 60) << "round " << round;
    }

    // A one-step sequence has no range to draw a start from.
    SequencerRig one;
    one.seq->currentSequence().Length = 0;
    one.seq->currentSequence().Direction = 3;
    one.seq->currentSequence().steps[0].notes[0] = note(50);
    one.start(0);
    one.runTo(500);
    // The single step sounds at 96, 192, 288, 384 and 480.
    EXPECT_EQ(one.ons().size(), 5u);
}

// Chain entries 2, 5 and 7 of bank 0 with 2, 3 and 1 steps; a note's pitch names its step.
void chainOfThree(SequencerRig& rig, bool oneShot, int order) {
    SeqBank& bank = rig.seq->banks()[0];
    const int seqs[] = {2, 5, 7};
    // Last step indexes, hence 2, 3 and 1 steps. Pitch 52, for instance, is step 2 of sequence 5.
    const int lengths[] = {1, 2, 0};
    for (int i = 0; i < 3; ++i) {
        Sequence& s = bank.sequences[seqs[i]];
        s.Length = lengths[i];
        for (int k = 0; k <= lengths[i]; ++k) s.steps[k].notes[0] = note(10 * seqs[i] + k);
        bank.settings.ChainOrder[i] = seqs[i];
    }
    bank.settings.ChainOrder[4] = 3;  // behind the first empty entry: not part of the chain
    bank.settings.ChainOneShot = oneShot;
    rig.seq->settings().chainMode.store(true);
    rig.seq->settings().chainOrderMode.store(order);
}

TEST(Playback, ChainsFollowTheirOrder) {
    // Order 0 runs through the entries and wraps, order 1 does so backwards, and order 2 turns at
    // the ends without repeating them: 2, 5, 7, 5, 2, 5. If the entry behind the gap were played,
    // its empty steps would take up beats and the list would come out short.
    struct Case {
        int order;
        std::vector<int> notes;
    } cases[] = {
        {0, {20, 21, 50, 51, 52, 70, 20, 21, 50}},
        {1, {70, 50, 51, 52, 20, 21, 70, 50, 51}},
        {2, {20, 21, 50, 51, 52, 70, 50, 51, 52, 20, 21, 50}},
    };
    for (const Case& c : cases) {
        SequencerRig rig;
        chainOfThree(rig, false, c.order);
        rig.start(0);
        rig.runTo(96 * static_cast<std::uint32_t>(c.notes.size()) + 10);
        std::vector<int> played;
        for (const On& on : rig.ons()) played.push_back(on.second);
        EXPECT_EQ(played, c.notes) << "order " << c.order;
    }
}

TEST(Playback, OneShotChainStopsAfterItsLastSequence) {
    SequencerRig rig;
    chainOfThree(rig, true, 0);
    int midiStops = 0;
    int seqStops = 0;
    // The two callbacks are counted apart because the end of a one-shot chain calls the second one
    // alone, while a transport stop calls the first.
    rig.seq->setStopCallbacks([&] { ++seqStops; }, [&] { ++midiStops; });
    rig.start(0);
    // The six steps are over soon after 576, so 2000 leaves ample time for a second pass to show
    // up.
    rig.runTo(2000);
    std::vector<int> played;
    for (const On& on : rig.ons()) played.push_back(on.second);
    EXPECT_EQ(played, (std::vector<int>{20, 21, 50, 51, 52, 70}));
    EXPECT_EQ(rig.notes().back().kind, Kind::NoteOff);  // the last note still ends
    EXPECT_FALSE(rig.seq->isPlaying());
    EXPECT_EQ(midiStops, 1);
    EXPECT_EQ(seqStops, 0);
    // The chain was cut at its first empty entry.
    EXPECT_EQ(rig.seq->banks()[0].settings.ChainOrder[4], 3);
}

TEST(Playback, StopContinueAndRestart) {
    SequencerRig rig;
    Sequence& s = rig.seq->currentSequence();
    s.Length = 3;
    for (int i = 0; i < 4; ++i) s.steps[i].notes[0] = note(60 + i, 1.0f);
    int stops = 0;
    rig.seq->setStopCallbacks([&] { ++stops; }, [] {});
    rig.start(0);
    rig.runTo(250);  // steps 0 and 1 sounded; step 1 still sounds
    // The stop at 250 comes while step 1 still sounds. It holds back further steps but not the
    // pending note-off at 287.
    rig.seq->stopTransport();
    rig.runTo(500);
    EXPECT_EQ(stops, 1);
    EXPECT_EQ(rig.ons(), (std::vector<On>{{96, 60}, {192, 61}}));
    EXPECT_EQ(rig.notes().back().tick, 287u);  // step 1 still ends

    // Continue: the next step sounds on the next beat of the running grid.
    rig.seq->continueTransport();
    // Continuing at 500 does not start a new grid: step 2 waits for 576, the next multiple of 96,
    // instead of sounding at 596.
    rig.runTo(800);
    EXPECT_EQ(rig.ons(), (std::vector<On>{{96, 60}, {192, 61}, {576, 62}, {672, 63}, {768, 60}}));

    // A clock start while playing goes back to the first step, one period after the start.
    rig.sent.clear();
    // The rig plays on up to tick 1000 before the start takes effect, which is why 864 and 960 are
    // still expected. After it the beats count from 1000, and nothing sounds at 1056, where the
    // old grid had its next beat.
    rig.start(1000);
    rig.runTo(1300);
    EXPECT_EQ(rig.ons(),
              (std::vector<On>{{864, 61}, {960, 62}, {1096, 60}, {1192, 61}, {1288, 62}}));
}

TEST(Playback, QueuedChangeWaitsForTheEndOrAStop) {
    SequencerRig rig;
    Sequence& a = rig.seq->currentSequence();
    a.Length = 3;
    for (int i = 0; i < 4; ++i) a.steps[i].notes[0] = note(60 + i);
    Sequence& b = rig.seq->banks()[1].sequences[4];
    b.Length = 1;
    b.steps[0].notes[0] = note(80);
    b.steps[1].notes[0] = note(81);
    int loaded = 0;
    rig.seq->setSeqLoadedCallback([&] { ++loaded; });
    // Bank 1, sequence 4 gives 1 * 16 + 4, the name "20" expected below, so the lookup must have
    // been asked about the new sequence and not the old one.
    rig.seq->setNameLookup([](int bank, int seq) { return std::to_string(bank * 16 + seq); });
    rig.start(0);
    rig.runTo(100);
    // Chosen during step 0. Tick 380 is still before the last step at 384, so the old sequence
    // must be current there; the new one takes over at 480 with its own first step.
    rig.seq->selectSequence(1, 4, false);
    rig.runTo(380);
    EXPECT_EQ(rig.seq->currentBank(), 0);
    EXPECT_EQ(rig.seq->currentSeq(), 0);
    rig.runTo(700);
    EXPECT_EQ(rig.seq->currentBank(), 1);
    EXPECT_EQ(rig.seq->currentSeq(), 4);
    EXPECT_EQ(rig.seq->currentName(), "20");
    EXPECT_EQ(loaded, 1);
    std::vector<int> played;
    for (const On& on : rig.ons()) played.push_back(on.second);
    EXPECT_EQ(played, (std::vector<int>{60, 61, 62, 63, 80, 81, 80}));

    // Queued again, then stopped before the end: the change happens at the stop.
    rig.seq->selectSequence(0, 0, false);
    // The second pass of the two-step sequence has its last beat at 768, so at 750 the change is
    // still waiting for the end.
    rig.runTo(750);
    EXPECT_EQ(rig.seq->currentSeq(), 4);
    rig.seq->stopTransport();
    rig.runTo(760);
    EXPECT_EQ(rig.seq->currentBank(), 0);
    EXPECT_EQ(rig.seq->currentSeq(), 0);
}

TEST(Playback, TransposeIsHeldInsideTheNoteRange) {
    SequencerRig rig;
    Sequence& s = rig.seq->currentSequence();
    s.Length = 1;
    s.steps[0].notes[0] = note(120);
    s.steps[1].notes[0] = note(3);
    rig.seq->settings().transposeOn.store(true);
    rig.seq->setKeyTranspose(12);
    rig.start(0);
    rig.runTo(200);
    // Set between the beats at 192 and 288, so each value applies to one whole round. The results
    // are held at the limits rather than wrapped: 120 + 12 gives 127 and 3 - 12 gives 0.
    rig.seq->setKeyTranspose(-12);
    rig.runTo(400);
    std::vector<int> played;
    for (const On& on : rig.ons()) played.push_back(on.second);
    EXPECT_EQ(played, (std::vector<int>{127, 15, 108, 0}));
    for (const SentEvent& e : rig.sent) EXPECT_LE(e.note, 127);
}

TEST(Playback, GateChancePerTimbreAndChordOctaves) {
    SequencerRig rig(11);
    Sequence& s = rig.seq->currentSequence();
    s.Length = 0;
    SeqStep& st = s.steps[0];
    st.notes[0] = note(60);
    st.notes[1] = note(64, 0.5f, 100, 0, 1);
    st.notes[2] = note(67, 0.5f, 100, 0, 1);
    // With chance 0 for timbre A and 1 for timbre B, the outcome is certain although the step is
    // drawn anew each time.
    st.GateProbabilityA = 0.0f;
    st.GateProbabilityB = 1.0f;
    st.NoteProbabilityB = 1.0f;
    st.NoteProbRangeB = 12;
    rig.start(0);
    rig.runTo(96 * 40 + 10);
    std::set<int> heard;
    for (const SentEvent& e : rig.notes()) {
        EXPECT_GE(e.channel, 8) << "timbre A must not sound";
        if (e.kind == Kind::NoteOn) heard.insert(e.note);
    }
    // Each B note moves by its own whole number of octaves, not quantised.
    for (int n : heard) EXPECT_TRUE((n - 64) % 12 == 0 || (n - 67) % 12 == 0) << n;
    // Without any octave moves only 64 and 67 could be heard, so a third pitch proves that the
    // draws had an effect.
    EXPECT_GT(heard.size(), 2u);
}

TEST(Playback, ChanceDrawsStayInTheirRangesAndRepeatWithTheSameSeed) {
    // Each call builds a new rig from the seed, so nothing carries over between runs and equal
    // seeds must give equal logs, ticks and note-offs included.
    auto run = [](std::uint8_t seed) {
        SequencerRig rig(seed);
        Sequence& s = rig.seq->currentSequence();
        s.Length = 0;
        s.NoteProbUnipolar = true;
        SeqStep& st = s.steps[0];
        st.notes[0] = note(60);
        st.NoteProbabilityA = 1.0f;
        st.NoteProbRangeA = 12;
        st.VelocityProbabilityA = 1.0f;
        st.VelocityProbRangeA = 127;
        st.GateProbabilityA = 0.5f;
        rig.start(0);
        rig.runTo(96 * 200 + 10);
        return rig.notes();
    };
    const std::vector<SentEvent> first = run(5);
    EXPECT_EQ(first, run(5));
    int ons = 0;
    for (const SentEvent& e : first) {
        if (e.kind != Kind::NoteOn) continue;
        ++ons;
        EXPECT_GE(e.note, 60);  // upward only
        EXPECT_LE(e.note, 72);
        EXPECT_GE(e.velocity, 1);
        EXPECT_LE(e.velocity, 127);
    }
    // The mean is 100 with a standard deviation of about 7, so both limits lie more than five
    // deviations away.
    EXPECT_GT(ons, 60);  // about half of 200 steps
    EXPECT_LT(ons, 140);
}

TEST(Playback, ClockPulsesAndParameterLanesAtTheBeat) {
    SequencerRig rig;
    Sequence& s = rig.seq->currentSequence();
    s.Length = 1;
    // Assigns lane 2 to parameter 40. Only step 1 stores a value in it, so the one change expected
    // by tick 300 is at 192. The pulses come on every beat, with no notes needed.
    s.ParamRecordLane[2] = 40;
    s.steps[1].ParamRecord[2] = 99;
    rig.seq->setStepClockPulse(true);
    rig.start(0);
    rig.runTo(300);
    std::vector<std::uint32_t> pulses;
    std::vector<std::pair<std::uint32_t, int>> values;
    for (const SentEvent& e : rig.sent) {
        if (e.kind == Kind::ClockPulse) pulses.push_back(e.tick);
        if (e.kind == Kind::ElementChange) values.emplace_back(e.tick, e.velocity);
    }
    EXPECT_EQ(pulses, (std::vector<std::uint32_t>{96, 192, 288}));
    EXPECT_EQ(values, (std::vector<std::pair<std::uint32_t, int>>{{192, 99}}));
}

TEST(Playback, FullSchedulerDropsNotesQuietly) {
    SequencerRig rig;
    Sequence& s = rig.seq->currentSequence();
    s.steps[0].notes[0] = note(60);
    // Leaves a single free place. The filler events are due at 5000, far behind the end of the
    // run, so none of them is sent and gives its place back. The expected result is silence, not a
    // note-on whose note-off found no room.
    while (rig.scheduler.freeCount() > 1)
        rig.scheduler.insert(MidiScheduler::Event::plain(Kind::EngineCommand, SOURCE_ROUTER, 5000));
    rig.start(0);
    rig.runTo(200);
    EXPECT_TRUE(rig.notes().empty());
    EXPECT_TRUE(rig.scheduler.verifyStructure());
}

}  // namespace

namespace {

// The step after the current one plays from the new sequence, on the next beat.
TEST(Playback, ImmediateChangeRightAfterAStartKeepsTheBeat) {
    // The step number carries over and only the sequence changes. At 100 step 0 has just sounded,
    // so 192 plays step 1 of the new sequence, pitch 81. At 50 nothing has sounded yet, but step 0
    // already counts as current, so the first beat plays 81 too.
    struct Case {
        std::uint32_t at;
        std::vector<On> expected;
    } cases[] = {
        {50, {{96, 81}, {192, 82}, {288, 83}, {384, 80}}},
        {100, {{96, 60}, {192, 81}, {288, 82}, {384, 83}}},
        {200, {{96, 60}, {192, 61}, {288, 82}, {384, 83}}},
    };
    for (const Case& c : cases) {
        SequencerRig rig;
        for (int q = 0; q < 2; ++q) {
            Sequence& s = rig.seq->banks()[0].sequences[q];
            s.Length = 3;
            for (int i = 0; i < 4; ++i) s.steps[i].notes[0] = note(60 + 20 * q + i);
        }
        rig.seq->takeCurrentAsSaved();
        rig.seq->settings().seqChangeImmediate.store(true);
        rig.start(0);
        rig.runTo(c.at);
        // The same call waits for the end of the sequence in the queued test; here the immediate
        // setting makes it act at once.
        rig.seq->selectSequence(0, 1, false);
        rig.runTo(400);
        EXPECT_EQ(rig.ons(), c.expected) << "change at " << c.at;
    }
}

}  // namespace

namespace {

TEST(Playback, OffsetsOnThePlaybackGrid) {
    // Mode 0 keeps the offsets, so 4 units put step 0 at 96 + 16 = 112. Mode 1 rounds to quarter
    // steps of 24 ticks: offsets 4 and 5 both become 6 units, giving 120 and 216, and -5 becomes
    // -6, giving 360.
    struct Case {
        int mode;
        std::vector<On> expected;
    } cases[] = {
        {0, {{112, 60}, {212, 61}, {288, 62}, {364, 63}}},
        {1, {{120, 60}, {216, 61}, {288, 62}, {360, 63}}},
        // Odd steps go to the next (positive) or the previous beat, even steps onto their own.
        {4, {{96, 60}, {288, 61}, {288, 62}, {288, 63}}},
    };
    for (const Case& c : cases) {
        SequencerRig rig;
        Sequence& s = rig.seq->currentSequence();
        s.Length = 3;
        s.PostTimeQtzMode = c.mode;
        const int offsets[] = {4, 5, 0, -5};
        for (int i = 0; i < 4; ++i) s.steps[i].notes[0] = note(60 + i, 0.1f, 100, offsets[i]);
        rig.start(0);
        rig.runTo(390);
        EXPECT_EQ(rig.ons(), c.expected) << "mode " << c.mode;
    }
}

}  // namespace
