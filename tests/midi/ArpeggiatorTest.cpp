/*
 * Steps an arpeggiator through its clock one tick at a time and compares the note events it leaves
 * in a scheduler. Keys are held first, then restart() sets the starting tick, and each tick needs
 * setTick() followed by step(). Nothing takes events out of the scheduler, so at the end it holds
 * everything played so far, plus a note chosen ahead of its time.
 */
#include "midi/Arpeggiator.h"

#include <gtest/gtest.h>

#include <functional>
#include <utility>
#include <vector>

#include "midi/NoteRouter.h"
#include "tests/midi/MidiRig.h"

namespace {

constexpr int SIXTEENTH = 16;  // division index: 96 ticks per step

using Played = std::vector<std::pair<std::uint32_t, int>>;  // (due tick, note)

class ArpeggiatorTest : public ::testing::Test {
  protected:
    ArpeggiatorTest() {
        arp_.setOn(0, true);
        arp_.divider().setSelected(SIXTEENTH);
        // A fixed 0 makes each random choice repeatable, so even the random orders have exact
        // expected notes.
        arp_.random_ = [] { return 0; };
    }

    void hold(std::initializer_list<int> keys) {
        // The growing stamp gives each key a later arrival than the one before, across calls too.
        for (int k : keys) arp_.holdKey(k, 0, SOURCE_PANEL, 100, ++stamp_);
    }

    // Runs the clock from its restart to lastTick and returns the note-ons scheduled.
    Played run(std::uint32_t lastTick) {
        arp_.restart(0);
        // Each tick is visited once and lastTick is included. The clock stays there, so a test can
        // carry on from lastTick + 1 without a restart.
        for (std::uint32_t t = 0; t <= lastTick; ++t) {
            arp_.setTick(t);
            arp_.step();
        }
        return noteOns();
    }

    Played noteOns() const {
        Played out;
        scheduler_.forEach([&](const MidiScheduler::Event& e) {
            if (e.kind == MidiEventKind::NoteOn) out.emplace_back(e.due, e.noteNumber());
        });
        return out;
    }

    // Builds the expected list at 96 ticks per step. A negative note is a rest that only moves
    // time on: {60, -1, 64} gives 60 at tick 0 and 64 at 192.
    static Played steps(std::initializer_list<int> notes) {
        Played out;
        std::uint32_t t = 0;
        for (int n : notes) {
            if (n >= 0) out.emplace_back(t, n);
            t += 96;
        }
        return out;
    }

    // Must be declared before arp_, which is constructed with it.
    MidiScheduler scheduler_;
    Arpeggiator arp_{scheduler_};
    int stamp_ = 0;
};

struct OrderCase {
    const char* name;
    // Changes only the settings a case is about; the others keep their defaults.
    std::function<void(ArpSettings&)> set;
    std::vector<int> keys;  // in arrival order
    // One entry per step, with -1 for a step that must stay silent. At least one entry is needed,
    // because the run length is computed from size() - 1.
    std::vector<int> notes;
};

TEST_F(ArpeggiatorTest, OrdersRangesAndMovementsGiveTheExpectedNotes) {
    // The range counts octaves added above the keys: range 2 on key 60 gives 60, 72, 84 and then
    // starts over. With key 106 the third note would be 130, above 127, so it drops an octave to
    // 118.
    const OrderCase cases[] = {
        {"ordered, one key, range 2",
         [](ArpSettings& s) { s.range = 2; },
         {60},
         {60, 72, 84, 60, 72}},
        {"ordered keeps arrival order", [](ArpSettings&) {}, {64, 60, 67}, {64, 60, 67, 64, 60}},
        {"ordered, range 1", [](ArpSettings& s) { s.range = 1; }, {60, 64}, {60, 64, 72, 76, 60}},
        {"ordered forward/backward",
         [](ArpSettings& s) { s.fwBw = 1; },
         {60, 64, 67},
         {60, 64, 67, 64, 60, 64, 67}},
        {"ordered forward/backward, range 1",
         [](ArpSettings& s) {
             // The keys bounce 60, 64, 60, 64, 60 and the octave changes on leaving 60. The second
             // round trip therefore sounds as 76 and 72, and the next 64 is back at its own pitch.
             s.fwBw = 1;
             s.range = 1;
         },
         {60, 64},
         {60, 64, 60, 76, 72, 64, 60}},
        {"ordered, octave every step",
         [](ArpSettings& s) {
             // The octave moves before the key does, so 60 is played as 60 and 72 before 64 gets
             // its turn.
             s.range = 1;
             s.octaveMovement = 1;
         },
         {60, 64},
         {60, 72, 64, 76, 60}},
        {"pattern up sorts by pitch",
         [](ArpSettings& s) { s.order = 1; },
         {67, 60, 64},
         {60, 64, 67, 60, 64}},
        {"pattern down",
         [](ArpSettings& s) {
             s.order = 1;
             s.patternDirection = 1;
         },
         {67, 60, 64},
         {67, 64, 60, 67}},
        {"pattern bounce",
         [](ArpSettings& s) {
             s.order = 1;
             s.patternAlternate = 1;
         },
         {60, 64, 67},
         {60, 64, 67, 64, 60, 64, 67}},
        {"pattern bounce repeating the ends",
         [](ArpSettings& s) {
             // At 2 each end sounds twice when the direction turns (67, 67 and 60, 60); at 1, as
             // in the case above, it sounds once.
             s.order = 1;
             s.patternAlternate = 2;
         },
         {60, 64, 67},
         {60, 64, 67, 67, 64, 60, 60, 64}},
        {"pattern bounce, range 1: octave moves at the start end",
         [](ArpSettings& s) {
             s.order = 1;
             s.patternAlternate = 1;
             s.range = 1;
         },
         {60, 64},
         {60, 64, 60, 76, 72}},
        {"pattern pivot",
         [](ArpSettings& s) {
             // The walk begins on the second-lowest key, runs to the top and wraps to 60, which is
             // heard only as the fourth note.
             s.order = 1;
             s.fwBwPivot = 1;
         },
         {60, 64, 67, 71},
         {64, 67, 71, 60, 64, 67}},
        {"pattern leapfrog 2 forward 1 back",
         [](ArpSettings& s) {
             // Positions in the sorted keys go 0, 2, 1, 3, 2, 4: two up, one down, repeated.
             s.order = 1;
             s.leapfrogFw = 2;
             s.leapfrogBw = 1;
         },
         {60, 62, 64, 65, 67},
         {60, 64, 62, 65, 64, 67}},
        {"pattern, random octave",
         [](ArpSettings& s) {
             // The octave is drawn at random from the range, and a draw of 0 leaves the keys at
             // their own pitch.
             s.order = 1;
             s.octaveMovement = 2;
             s.range = 2;
         },
         {60, 64},
         {60, 64, 60}},
        {"random without repeats uses every note once a cycle",
         [](ArpSettings& s) {
             // Two keys over two octaves make a pool of four notes. The fifth step begins a new
             // cycle, so 60 may return.
             s.order = 2;
             s.range = 1;
             s.allowRepeats = 0;
         },
         {60, 64},
         {60, 72, 64, 76, 60}},
        {"random with repeats", [](ArpSettings& s) { s.order = 2; }, {60, 64}, {60, 60, 60}},
        {"random forward/backward replays its history",
         [](ArpSettings& s) {
             // After the draws 60, 72, 64 the history is walked back through 72 and 60. Drawing
             // then resumes with 76, the one note the cycle has not used yet.
             s.order = 2;
             s.range = 1;
             s.allowRepeats = 0;
             s.fwBw = 1;
             s.fwBwRandomLength = 4;
         },
         {60, 64},
         {60, 72, 64, 72, 60, 76, 60}},
        {"a note above 127 drops by octaves",
         [](ArpSettings& s) { s.range = 2; },
         {106},
         {106, 118, 118, 106}},
        {"rest steps with the same note tried again",
         [](ArpSettings& s) {
             // Bit 0 is the first step and a set bit plays, so only the second step of every four
             // rests. The 64 due there is not lost but sounds on the third step.
             s.restSteps = 0b1101;
             s.restStepLength = 4;
         },
         {60, 64, 67},
         {60, -1, 64, 67, 60, -1, 64}},
        {"rest steps skipping the note",
         [](ArpSettings& s) {
             // Here the rest uses up its note: 64 is skipped on the second step and 67 on the
             // sixth.
             s.restSteps = 0b1101;
             s.restStepLength = 4;
             s.restStyle = 1;
         },
         {60, 64, 67},
         {60, -1, 67, 60, 64, -1, 60}},
        {"gate probability 0 rests every step",
         [](ArpSettings& s) { s.gateProbability = 0.0f; },
         {60, 64},
         {-1, -1, -1}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case gets a new pair, since notes already scheduled and the position in the pattern
        // would otherwise carry over.
        MidiScheduler scheduler;
        Arpeggiator arp(scheduler);
        arp.setOn(0, true);
        arp.divider().setSelected(SIXTEENTH);
        arp.random_ = [] { return 0; };
        c.set(arp.settings_);
        int stamp = 0;
        for (int k : c.keys) arp.holdKey(k, 0, SOURCE_PANEL, 100, ++stamp);
        // Ends exactly on the last expected step: five notes run to tick 384.
        const std::uint32_t last = 96 * static_cast<std::uint32_t>(c.notes.size() - 1);
        arp.restart(0);
        for (std::uint32_t t = 0; t <= last; ++t) {
            arp.setTick(t);
            arp.step();
        }
        Played got;
        scheduler.forEach([&](const MidiScheduler::Event& e) {
            if (e.kind == MidiEventKind::NoteOn && e.due <= last)
                got.emplace_back(e.due, e.noteNumber());
        });
        Played want;
        // Rests add nothing to the wanted list, so a note sounding on a rest step makes the lists
        // differ.
        for (std::size_t i = 0; i < c.notes.size(); ++i)
            if (c.notes[i] >= 0) want.emplace_back(96 * i, c.notes[i]);
        EXPECT_EQ(got, want);
    }
}

TEST_F(ArpeggiatorTest, NoteIsChosenAheadAndEndsAfterTheGate) {
    hold({60});
    run(72);  // 24 ticks before the second step
    std::vector<MidiScheduler::Event> events;
    scheduler_.forEach([&](const MidiScheduler::Event& e) { events.push_back(e); });
    // Two complete notes: each note-on is scheduled together with its note-off, the second pair
    // before its step has begun.
    ASSERT_EQ(events.size(), 4u);
    EXPECT_EQ(events[0].kind, MidiEventKind::NoteOn);
    EXPECT_EQ(events[0].due, 0u);
    EXPECT_EQ(events[0].channel(), 1);  // timbre mask A
    EXPECT_EQ(events[0].velocity(), 100);
    EXPECT_EQ(events[0].source, SOURCE_ARPEGGIATOR);
    EXPECT_EQ(events[1].kind, MidiEventKind::NoteOff);
    EXPECT_EQ(events[1].due, 47u);  // 96 x 0.5 - 1
    EXPECT_EQ(events[1].velocity(), 0);
    EXPECT_EQ(events[2].due, 96u);
    // The second note ends like the first, 47 ticks after its start at 96.
    EXPECT_EQ(events[3].due, 143u);

    // A very short gate still lasts four ticks.
    MidiScheduler s;
    Arpeggiator arp(s);
    arp.setOn(0, true);
    arp.divider().setSelected(SIXTEENTH);
    // The formula would give 96 x 0 - 1, an end before the start, so the minimum length has to
    // step in.
    arp.settings_.gateLength = 0.0f;
    arp.holdKey(60, 0, SOURCE_PANEL, 1, 1);
    arp.restart(0);
    arp.setTick(0);
    arp.step();
    std::vector<std::uint32_t> dues;
    s.forEach([&](const MidiScheduler::Event& e) { dues.push_back(e.due); });
    EXPECT_EQ(dues, (std::vector<std::uint32_t>{0, 4}));
}

TEST_F(ArpeggiatorTest, AFullSchedulerDropsTheStep) {
    hold({60});
    // The fillers are due far beyond the run and leave too little room for a step's pair of
    // events. The unchanged size at the end shows that no half of the pair was inserted, which
    // could have left a note hanging.
    for (int i = 0; i < 499; ++i)
        scheduler_.insert(MidiScheduler::Event::plain(MidiEventKind::ClockPulse, 0, 100000));
    run(0);
    EXPECT_TRUE(noteOns().empty());
    EXPECT_EQ(scheduler_.size(), 499u);
}

TEST_F(ArpeggiatorTest, ReleasingEveryKeyStopsAtTheNextStepAndKeepsTheNoteOff) {
    hold({60, 64});
    // By tick 10 only the first note is scheduled, and its note-off at tick 47 is still to come.
    run(10);
    arp_.releaseKey(60, SOURCE_PANEL);
    arp_.releaseKey(64, SOURCE_PANEL);
    EXPECT_EQ(arp_.heldCount(), 0);
    for (std::uint32_t t = 11; t <= 400; ++t) {
        arp_.setTick(t);
        arp_.step();
    }
    // Ticks up to 400 cover four more steps, and none of them may add a note.
    EXPECT_EQ(noteOns(), steps({60}));
    int offs = 0;
    scheduler_.forEach(
        [&](const MidiScheduler::Event& e) { offs += e.kind == MidiEventKind::NoteOff; });
    EXPECT_EQ(offs, 1);
}

TEST_F(ArpeggiatorTest, LockReplaysTheLastPlayedNotes) {
    hold({60, 64, 67});
    arp_.settings_.lockLength = 2;
    run(288);  // 60 64 67 60
    arp_.settings_.lockOn = 1;
    arp_.releaseKey(60, SOURCE_PANEL);
    arp_.releaseKey(64, SOURCE_PANEL);
    arp_.releaseKey(67, SOURCE_PANEL);
    // Goes on from tick 289 without a restart. The last two notes played were 67 and 60, so those
    // repeat at 384, 480, 576 and 672 although no key is held any more.
    for (std::uint32_t t = 289; t <= 672; ++t) {
        arp_.setTick(t);
        arp_.step();
    }
    EXPECT_EQ(noteOns(), steps({60, 64, 67, 60, 67, 60, 67, 60}));
}

TEST_F(ArpeggiatorTest, StopHoldsBackNotesUntilRestart) {
    hold({60});
    arp_.stop();
    for (std::uint32_t t = 0; t <= 200; ++t) {
        arp_.setTick(t);
        arp_.step();
    }
    EXPECT_TRUE(noteOns().empty());
    // The argument is the tick of the first step and may lie ahead of the clock: ticks 201 to 299
    // pass in silence and the note falls on 300.
    arp_.restart(300);
    for (std::uint32_t t = 201; t <= 300; ++t) {
        arp_.setTick(t);
        arp_.step();
    }
    EXPECT_EQ(noteOns(), (Played{{300, 60}}));
}

TEST_F(ArpeggiatorTest, TimbreMaskFollowsTheHoldingTimbresAndTheSplit) {
    midirig::RecordingSequencer seq;
    NoteRouter router(arp_, seq);
    arp_.setNoteRouter(&router);
    // Timbre B needs its own arpeggiator switch, because two of the keys below are held for it.
    arp_.setOn(1, true);
    arp_.holdKey(60, 0, SOURCE_PANEL, 100, 1);
    arp_.holdKey(60, 1, SOURCE_DIN_FIRST, 100, 2);
    arp_.holdKey(50, 1, SOURCE_DIN_FIRST, 100, 3);
    run(96);
    std::vector<int> masks;
    scheduler_.forEach([&](const MidiScheduler::Event& e) {
        if (e.kind == MidiEventKind::NoteOn) masks.push_back(e.channel());
    });
    // The mask has 1 for A and 2 for B. Key 60 is held by both, giving 3, and key 50 by B alone,
    // giving 2.
    EXPECT_EQ(masks, (std::vector<int>{3, 2}));

    // A split keyboard gives A the keys below the split point and B the others.
    MidiScheduler s;
    Arpeggiator arp(s);
    arp.setNoteRouter(&router);
    arp.setOn(0, true);
    arp.divider().setSelected(SIXTEENTH);
    // Both keys are held for timbre 0, yet with the keyboard split their pitch decides: 60 lies
    // above 55 and goes to B as 2, 50 lies below and goes to A as 1.
    router.keyboardMode_ = 1;
    router.splitPoint_ = 55;
    arp.holdKey(60, 0, SOURCE_PANEL, 100, 1);
    arp.holdKey(50, 0, SOURCE_PANEL, 100, 2);
    arp.restart(0);
    for (std::uint32_t t = 0; t <= 96; ++t) {
        arp.setTick(t);
        arp.step();
    }
    masks.clear();
    s.forEach([&](const MidiScheduler::Event& e) {
        if (e.kind == MidiEventKind::NoteOn) masks.push_back(e.channel());
    });
    EXPECT_EQ(masks, (std::vector<int>{2, 1}));
}

TEST_F(ArpeggiatorTest, HeldKeysKeepArrivalAndPitchOrders) {
    hold({64, 60, 67, 62});
    std::vector<int> arrival, pitch;
    arp_.forEachArrival([&](int k) { arrival.push_back(k); });
    arp_.forEachPitch([&](int k) { pitch.push_back(k); });
    EXPECT_EQ(arrival, (std::vector<int>{64, 60, 67, 62}));
    EXPECT_EQ(pitch, (std::vector<int>{60, 62, 64, 67}));
    // In pitch order these removals take the lowest and the highest key, in arrival order the two
    // in the middle, so both orders must be relinked at different places.
    arp_.removeHeldKey(60);
    arp_.removeHeldKey(67);
    arrival.clear();
    pitch.clear();
    arp_.forEachArrival([&](int k) { arrival.push_back(k); });
    arp_.forEachPitch([&](int k) { pitch.push_back(k); });
    EXPECT_EQ(arrival, (std::vector<int>{64, 62}));
    EXPECT_EQ(pitch, (std::vector<int>{62, 64}));
    // Switching timbre A's arpeggiator off drops its keys at the next step.
    arp_.setOn(0, false);
    arp_.setTick(0);
    arp_.step();
    EXPECT_EQ(arp_.heldCount(), 0);
}

}  // namespace
