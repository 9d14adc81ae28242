// The router's musical clock on virtual time: the loop is run pass by pass, one virtual
// millisecond apart.
#include <gtest/gtest.h>

#include <cmath>

#include "contracts/SharedRates.h"
#include "midi/SeqEvents.h"
#include "platform/Clock.h"
#include "tests/midi/RouterRig.h"

namespace {

using namespace std::chrono_literals;
constexpr int USB = USB_HARDWARE_CLIENT;
constexpr int DIN = DIN_HARDWARE_CLIENT;

// Steps the router by hand on the test's own thread and on manual time. start() is not called, so
// recorded calls can be read directly after a pass, with no waiting or locking.
class MusicalClockTest : public ::testing::Test {
  protected:
    // Runs after the members are built; begin() prepares the router for runOnce() in place of
    // start().
    MusicalClockTest() { rig_.router.begin(); }

    // Runs the loop for ms virtual milliseconds.
    void runFor(int ms) {
        for (int i = 0; i < ms; ++i) {
            // Time moves before the pass, so each pass sees exactly one new millisecond.
            clock_.advance(1ms);
            rig_.router.runOnce();
        }
    }
    void control(EngineRouterCode code, std::int32_t v) {
        // Handed straight to the router, past the queue, so the change is in force on return.
        rig_.router.handleControlMessage(EngineRouterMessage::ofInt(code, v));
    }
    // MIDI clocks from an interface, period apart in virtual time.
    void clocks(int client, int count, double periodMs) {
        for (int i = 0; i < count; ++i) {
            // The clock is read at the current time and the period passes afterwards, so n clocks
            // in one call enclose n - 1 periods and the next call's first clock follows a full
            // period later.
            rig_.play(client, seqev::realtime(SND_SEQ_EVENT_CLOCK));
            rig_.router.runOnce();
            clock_.advance(std::chrono::nanoseconds(static_cast<long long>(periodMs * 1e6)));
        }
    }
    std::vector<snd_seq_event_t> heardOfType(int client, int type) {
        std::vector<snd_seq_event_t> out;
        // heard() takes all output of that interface, so events of other types are lost to later
        // calls.
        for (const auto& e : rig_.heard(client))
            if (e.type == type) out.push_back(e);
        return out;
    }

    // Declared before the rig, so virtual time is in place when the router is built and remains
    // until it is gone.
    platform::VirtualClock clock_{platform::VirtualClock::Mode::Manual};
    midirig::RouterRig rig_;
};

TEST_F(MusicalClockTest, InternalClockAt120ReachesAQuarterNoteIn500MsWithoutOvershooting) {
    const MidiRouter& r = rig_.router;
    // 120 BPM is 0.002 quarter notes a millisecond, times 384 ticks = 0.768. A MIDI clock is 500
    // ms / 24 = 20.8333 ms.
    EXPECT_DOUBLE_EQ(r.ticksPerMillisecond(), 0.768);
    EXPECT_NEAR(r.msPerMidiClock(), 20.8333, 1e-3);
    double last = 0.0;
    for (int ms = 1; ms <= 500; ++ms) {
        runFor(1);
        // Between pulses the position is held at least one tick short of the next boundary.
        ASSERT_LE(r.tickPosition(), r.nextPulseBoundary() - 1.0) << "at " << ms << " ms";
        ASSERT_GE(r.tickPosition(), last);
        last = r.tickPosition();
    }
    // 501 ms make 384.77 ticks, so this pass may cross the boundary at 384.
    runFor(1);
    EXPECT_NEAR(r.tickPosition(), 384.0, 1.0);
    // The arpeggiator and the sequencer saw every tick.
    EXPECT_EQ(rig_.arp.tick(), static_cast<std::uint32_t>(r.tickPosition()));
    EXPECT_EQ(rig_.seq.updates.back(), static_cast<std::uint32_t>(r.tickPosition()));
    // Ticks must be handed over one by one, with repeats allowed. The subtraction is unsigned, so
    // a step backwards would wrap to a huge value and fail too.
    for (std::size_t i = 1; i < rig_.seq.updates.size(); ++i)
        ASSERT_LE(rig_.seq.updates[i] - rig_.seq.updates[i - 1], 1u);
}

TEST_F(MusicalClockTest, FollowsUsbClockTempoWithItsOffsetAndLimits) {
    control(EngineRouterCode::ClockSource, CLOCK_USB);
    EXPECT_EQ(rig_.router.clockState(), CLOCK_USB);
    // With 24 clocks to a quarter note, the period is 60000 / 24 / BPM = 2500 / BPM ms, here 25
    // ms. It takes 25 clocks to enclose the 24 periods of one quarter note.
    clocks(USB, 25, 2500.0 / 100.0);
    EXPECT_NEAR(rig_.router.tempo(), 100.0f, 0.05f);
    ASSERT_FALSE(rig_.seq.storedTempi.empty());
    EXPECT_NEAR(rig_.seq.storedTempi.back(), 100.0f, 0.05f);
    // Every clock of the active source is a pulse: 16 ticks each.
    EXPECT_DOUBLE_EQ(rig_.router.nextPulseBoundary() - rig_.router.tickPosition(), 16.0);

    // The clock keeps running between rounds, so 24 more clocks suffice. The first still follows a
    // period of the old rate: 25 + 23 * 6.25 ms averages about 356 BPM, well above the limit of
    // 300, and the second round about 10.4, below 30.
    const struct {
        double bpm;
        float want;
    } limits[] = {{400.0, 300.0f}, {10.0, 30.0f}};
    for (const auto& l : limits) {
        clocks(USB, 24, 2500.0 / l.bpm);
        EXPECT_FLOAT_EQ(rig_.router.tempo(), l.want);
    }
}

TEST_F(MusicalClockTest, ClockOfAnInterfaceThatIsNotTheSourceIsMeasuredButNotFollowed) {
    control(EngineRouterCode::ClockSource, CLOCK_USB);
    const double before = rig_.router.tickPosition();
    clocks(DIN, 25, 2500.0 / 90.0);
    EXPECT_FLOAT_EQ(rig_.router.tempo(), 120.0f);
    EXPECT_EQ(rig_.router.dinFollow().count, 0);  // measured over 24 clocks and restarted
    // More than 600 ms go by, which would be over 460 ticks at 120 BPM. With no USB clock coming
    // in, the position waits one tick short of the next 16-tick pulse.
    EXPECT_LE(rig_.router.tickPosition(), before + 15.0);
}

TEST_F(MusicalClockTest, AutomaticSourceFollowsTheClockAndFallsBackAfterASecond) {
    EXPECT_EQ(rig_.router.clockState(), CLOCK_INTERNAL);
    // No source has been chosen, so the automatic choice is in effect and three clocks are enough
    // to win it.
    clocks(USB, 3, 20.0);
    EXPECT_EQ(rig_.router.autoClockSource(), CLOCK_USB);
    EXPECT_EQ(rig_.router.clockState(), CLOCK_USB);
    control(EngineRouterCode::ArpClockDetect, 1);  // the analog clock runs
    // Longer than the one-second limit with no USB clock, so the choice moves on to the analog
    // clock, which was reported as running.
    runFor(1100);
    EXPECT_EQ(rig_.router.clockState(), CLOCK_ANALOG);
    control(EngineRouterCode::ArpClockDetect, 0);
    // Losing the analog clock takes effect at once, without another pass.
    EXPECT_EQ(rig_.router.clockState(), CLOCK_INTERNAL);
}

TEST_F(MusicalClockTest, ClockLedsBlinkAtTheInternalRateOnlyOnTheInternalClock) {
    SharedRates rates;
    rig_.router.setSharedRates(&rates);
    // DIN is chosen a second time after the internal clock so that switching off from 1 is
    // covered. The automatic source blinks because no outside clock is arriving.
    const struct {
        int source;
        std::uint8_t blink;
    } cases[] = {{CLOCK_USB, 0},      {CLOCK_ANALOG, 0}, {CLOCK_DIN, 0},
                 {CLOCK_INTERNAL, 1}, {CLOCK_DIN, 0},    {CLOCK_SOURCE_AUTO, 1}};
    for (const auto& c : cases) {
        control(EngineRouterCode::ClockSource, c.source);
        EXPECT_EQ(rates.arpBlinkEnable.load(), c.blink) << "source " << c.source;
        EXPECT_EQ(rates.seqBlinkEnable.load(), c.blink) << "source " << c.source;
    }
    // The automatic source hands the steps to a clock that comes in, and back after a second.
    clocks(USB, 3, 20.0);
    // No control message was sent this time; the passes themselves must update the flags.
    EXPECT_EQ(rates.arpBlinkEnable.load(), 0);
    EXPECT_EQ(rates.seqBlinkEnable.load(), 0);
    runFor(1100);
    EXPECT_EQ(rates.arpBlinkEnable.load(), 1);
    EXPECT_EQ(rates.seqBlinkEnable.load(), 1);
}

TEST_F(MusicalClockTest, AnalogClockRateSetsTheTempoWithinLimits) {
    control(EngineRouterCode::ClockSource, CLOCK_ANALOG);
    rig_.router.handleControlMessage(
        EngineRouterMessage::ofFloat(EngineRouterCode::ClockInRate, 0.25f));
    // The rate counts quarter notes a second: 0.25 would be 15 BPM and is held to 30, which makes
    // a MIDI clock 2500 / 30 = 83.333 ms.
    EXPECT_FLOAT_EQ(rig_.router.tempo(), 30.0f);
    EXPECT_NEAR(rig_.router.msPerMidiClock(), 83.333, 1e-3);
    rig_.router.handleControlMessage(
        EngineRouterMessage::ofFloat(EngineRouterCode::ClockInRate, 2.0f));
    EXPECT_FLOAT_EQ(rig_.router.tempo(), 120.0f);
    // 24 pulses per quarter from the analog input: 16 ticks a pulse.
    rig_.router.handleControlMessage(
        EngineRouterMessage::ofFloat(EngineRouterCode::ClockInPpqn, 24.0f));
    EXPECT_DOUBLE_EQ(rig_.router.ticksPerPulse(), 16.0);
    // A rate message also counts as a pulse: it moves the position exactly onto the boundary read
    // here.
    const double p = rig_.router.nextPulseBoundary();
    rig_.router.handleControlMessage(
        EngineRouterMessage::ofFloat(EngineRouterCode::ClockInRate, 2.0f));
    EXPECT_DOUBLE_EQ(rig_.router.tickPosition(), p);
}

TEST_F(MusicalClockTest, PerStepModeForcesSixteenthsAndLeavesThem) {
    control(EngineRouterCode::ClockInMode, 1);
    // The mode alone changes nothing; it also needs the analog clock as source.
    EXPECT_FALSE(rig_.router.perStepActive());
    control(EngineRouterCode::ClockSource, CLOCK_ANALOG);
    EXPECT_TRUE(rig_.router.perStepActive());
    // One pulse is now a sixteenth, 384 / 4 = 96 ticks, and the arpeggiator's divider is set to
    // match.
    EXPECT_DOUBLE_EQ(rig_.router.ticksPerPulse(), 96.0);
    EXPECT_EQ(rig_.arp.divider().selected(), 16);
    EXPECT_EQ(rig_.seq.forced, (std::vector<bool>{true}));
    control(EngineRouterCode::ClockSource, CLOCK_INTERNAL);
    EXPECT_FALSE(rig_.router.perStepActive());
    EXPECT_DOUBLE_EQ(rig_.router.ticksPerPulse(), 16.0);
    // One call on entering and one on leaving, with none for the mode message sent earlier.
    EXPECT_EQ(rig_.seq.forced, (std::vector<bool>{true, false}));
}

TEST_F(MusicalClockTest, StartSchedulesClockOutputAndStopEndsTheArpeggio) {
    rig_.panel.midiStartStopOut.setState(1);
    rig_.panel.midiClockOut.setIndex(2);
    runFor(30);
    // Discards what has been sent so far, so that the start message is counted alone.
    rig_.heard(USB);
    rig_.play(DIN, seqev::realtime(SND_SEQ_EVENT_START));
    runFor(1);
    ASSERT_EQ(rig_.seq.starts.size(), 1u);
    const std::uint32_t at = rig_.seq.starts[0];
    EXPECT_EQ(heardOfType(USB, SND_SEQ_EVENT_START).size(), 1u);
    EXPECT_EQ(rig_.router.dinFollow().running, 1);

    // MIDI clock every 16 ticks from the start, to both interfaces; the delayed command too.
    runFor(600);
    const auto position = static_cast<std::uint32_t>(rig_.router.tickPosition());
    const auto clocksOut = heardOfType(DIN, SND_SEQ_EVENT_CLOCK);
    // One clock at the start tick and one each 16 ticks after it: about 460 ticks give 28 + 1. DIN
    // output was not read before, so a clock sent ahead of the start would break the count.
    EXPECT_EQ(clocksOut.size(), (position - at) / 16 + 1);
    const auto commands = rig_.ports.commands();
    ASSERT_EQ(commands.size(), 1u);
    EXPECT_EQ(commands[0].command, ROUTER_COMMAND_DELAYED);

    // Clock out only while the sequencer plays: none now, but it stays scheduled.
    rig_.heard(USB);
    rig_.panel.midiClockOut.setIndex(1);
    runFor(100);
    EXPECT_TRUE(heardOfType(USB, SND_SEQ_EVENT_CLOCK).empty());
    int pending = 0;
    rig_.scheduler.forEach(
        [&](const MidiScheduler::Event& e) { pending += e.kind == MidiEventKind::MidiClockOut; });
    // Exactly one, as a sent or suppressed clock is replaced by the next; this is what lets the
    // output resume when the sequencer plays.
    EXPECT_EQ(pending, 1);
    rig_.seq.playing = true;
    // Longer than one clock period of 20.83 ms, so at least one clock falls in it.
    runFor(30);
    EXPECT_FALSE(heardOfType(USB, SND_SEQ_EVENT_CLOCK).empty());

    rig_.arp.setOn(0, true);
    // Due far ahead, so it is still waiting when the stop arrives and only the stop can have
    // removed it.
    rig_.scheduler.insert(MidiScheduler::Event::note(MidiEventKind::NoteOff, SOURCE_ARPEGGIATOR, 0,
                                                     1, 60, 0, 1000000));
    // Empties the note queue, leaving just what the stop sends.
    rig_.pendingNotes();
    rig_.play(DIN, seqev::realtime(SND_SEQ_EVENT_STOP));
    runFor(1);
    EXPECT_TRUE(rig_.arp.stopped());
    EXPECT_EQ(rig_.seq.stops, 1);
    EXPECT_EQ(heardOfType(USB, SND_SEQ_EVENT_STOP).size(), 1u);
    const auto notes = rig_.pendingNotes();
    ASSERT_EQ(notes.size(), 2u);
    // Both arpeggios are released, though the test switched on only the first.
    EXPECT_EQ(notes[0].type, NOTE_RELEASE_ARP_A);
    EXPECT_EQ(notes[1].type, NOTE_RELEASE_ARP_B);
    int arpEvents = 0;
    rig_.scheduler.forEach(
        [&](const MidiScheduler::Event& e) { arpEvents += e.source == SOURCE_ARPEGGIATOR; });
    EXPECT_EQ(arpEvents, 0);
}

TEST_F(MusicalClockTest, ContinueResumesWithoutRestartingTheSequence) {
    // Stopped beforehand, so that continue can be seen to set it going again.
    rig_.arp.stop();
    rig_.play(USB, seqev::realtime(SND_SEQ_EVENT_CONTINUE));
    runFor(1);
    EXPECT_EQ(rig_.seq.continues, 1);
    EXPECT_TRUE(rig_.seq.starts.empty());
    EXPECT_FALSE(rig_.arp.stopped());
    EXPECT_EQ(rig_.router.usbFollow().running, 1);
}

TEST_F(MusicalClockTest, StartAndStopAreIgnoredWhereTheSettingsSaySo) {
    // State 1 makes the arpeggiator, and on the next line the sequencer, ignore incoming transport
    // messages; each has its own setting.
    rig_.panel.arpStartStopIn.setState(1);
    rig_.panel.seqStartStopIn.setState(1);
    rig_.play(USB, seqev::realtime(SND_SEQ_EVENT_START));
    rig_.play(USB, seqev::realtime(SND_SEQ_EVENT_STOP));
    runFor(2);
    EXPECT_TRUE(rig_.seq.starts.empty());
    EXPECT_EQ(rig_.seq.stops, 0);
    EXPECT_FALSE(rig_.arp.stopped());
    EXPECT_EQ(rig_.router.usbFollow().running, 0);
}

TEST_F(MusicalClockTest, InternalClockPulsesFollowTheDivisionGrid) {
    int pulses = 0;
    rig_.router.triggerClockOutCallback_ = [&] { ++pulses; };
    control(EngineRouterCode::ClockOutSource, 2);          // internal clock off
    control(EngineRouterCode::InternalClockDivision, 16);  // sixteenths: 96 ticks
    control(EngineRouterCode::ClockOutSource, 0);          // on again: the next pulse is scheduled
    // 1001 ms are 768.8 ticks, enough for eight steps of 96.
    runFor(1001);                                          // two quarter notes at 120 BPM
    EXPECT_EQ(pulses, 8);

    // Only while an interface's transport runs.
    pulses = 0;
    control(EngineRouterCode::ClockOutSource, 1);
    runFor(500);
    EXPECT_EQ(pulses, 0);
}

TEST_F(MusicalClockTest, AnalogClockRunningResetsTheArpeggiatorDividerAtTheBoundary) {
    control(EngineRouterCode::ClockSource, CLOCK_ANALOG);
    rig_.arp.setOn(0, true);
    rig_.arp.divider().setSelected(16);
    rig_.arp.holdKey(60, 0, SOURCE_PANEL, 100, 1);
    runFor(5);
    // Read before the messages below, because the rate message moves the position onto this
    // boundary and the next one then lies further on.
    const auto boundary = static_cast<std::uint32_t>(rig_.router.nextPulseBoundary());
    control(EngineRouterCode::ArpClockDetect, 1);
    rig_.router.handleControlMessage(
        EngineRouterMessage::ofFloat(EngineRouterCode::ClockInRate, 2.0f));
    // Two milliseconds are about 1.5 ticks, so the note-off has not come due and can still be
    // found in the schedule.
    runFor(2);
    // The step at the boundary has played; its note-off waits half a sixteenth later.
    std::vector<std::uint32_t> offs;
    rig_.scheduler.forEach([&](const MidiScheduler::Event& e) {
        if (e.kind == MidiEventKind::NoteOff) offs.push_back(e.due);
    });
    // Half of a 96-tick sixteenth is 48, less one tick: 47 after the boundary.
    EXPECT_EQ(offs, (std::vector<std::uint32_t>{boundary + 47}));
}

TEST_F(MusicalClockTest, PendingTempoAndSequenceTempoReachTheClock) {
    rig_.router.requestTempo(90.0f);
    // The request is only picked up by a pass.
    runFor(1);
    EXPECT_FLOAT_EQ(rig_.router.tempo(), 90.0f);
    EXPECT_FLOAT_EQ(rig_.seq.storedTempi.back(), 90.0f);
    rig_.seq.tempo = 140.0f;
    rig_.seq.tempoChanged = true;
    // The count is kept because a tempo that came from the sequence must not be stored into it
    // again.
    const auto stored = rig_.seq.storedTempi.size();
    runFor(1);
    EXPECT_FLOAT_EQ(rig_.router.tempo(), 140.0f);
    EXPECT_EQ(rig_.seq.storedTempi.size(), stored);  // not written back
    // The tempo knob takes it once the engine thread takes the posted value; the BPM pot
    // picks up from there, and its own element stays as its inputs left it.
    PanelState& panel = rig_.panel;
    const float bpm = panel.bpm.value_;
    // The router has only posted the new tempo; the panel still shows the old one until it takes
    // it.
    EXPECT_GT(std::fabs(panel.internalTempo.displayValue() - 140.0f), 1.0f);
    EXPECT_TRUE(panel.takePostedTempo());
    EXPECT_NEAR(panel.internalTempo.displayValue(), 140.0f, 0.01f);
    EXPECT_NEAR(panel.bpm.toDisplay(panel.bpm.takeover_.target), 140.0f, 0.01f);
    EXPECT_EQ(panel.bpm.value_, bpm);
    // A posted tempo is handed over once; a second call finds nothing new.
    EXPECT_FALSE(panel.takePostedTempo());
    // A tempo the BPM element asked for leaves the pot's target to the element's own step.
    rig_.router.requestTempo(90.0f);
    runFor(1);
    EXPECT_TRUE(panel.takePostedTempo());
    EXPECT_NEAR(panel.internalTempo.displayValue(), 90.0f, 0.01f);
    // Still the 140 from before, although the tempo knob above has moved to 90.
    EXPECT_NEAR(panel.bpm.toDisplay(panel.bpm.takeover_.target), 140.0f, 0.01f);
}

}  // namespace
