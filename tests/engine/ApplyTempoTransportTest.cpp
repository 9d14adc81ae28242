// Tempo, clock divisions and the sequencer's PLAY, REC and ADV buttons through the real apply
// pass, with the real arpeggiator and sequencer behind the engine's interfaces.
#include <string>

#include "engine/LfoRates.h"
#include "midi/ClockDivider.h"
#include "tests/engine/MidiSideRig.h"

namespace {

using midiside::router;
using Routers = std::vector<midiside::Bytes>;

// These tests work in two stages. pass() runs the engine's apply pass, after which the step rates
// and router datagrams can be checked. routerTick() then runs the router's side, where changes
// reach the sequencer and arpeggiator objects, so a test that reads those objects ticks first.
class ApplyTempoTransportTest : public MidiSideEngineTest {};

TEST_F(ApplyTempoTransportTest, TempoReachesBeatsPerSecondDelayAndEveryLfoRateOfBothTimbres) {
    // Sync is switched on for all three LFOs of both timbres, since only synced rates are expected
    // to follow the tempo.
    for (int t = 0; t < 2; ++t) {
        TimbreSettings& s = engine_->voices_.group(t).settings_;
        s.lfo1Sync_ = 1;
        s.lfo2Sync_ = 1;
        s.pitchLfoSync_ = 1;
    }
    panel_->internalTempo.setUnitValue(60.0f);
    pass();
    EXPECT_FLOAT_EQ(rates_->beatsPerSecond, 1.0f);
    EXPECT_FLOAT_EQ(engine_->tempo_, 60.0f);
    EXPECT_FLOAT_EQ(engine_->delayInputs_.tempoBpm_, 60.0f);
    for (int t = 0; t < 2; ++t) {
        const TimbreVoiceGroup& g = engine_->voices_.group(t);
        const TimbreSettings& s = g.settings_;
        EXPECT_FLOAT_EQ(s.tempo_, 60.0f) << "timbre " << t;
        // The expected rate comes from the same lfoRateHz() function, fed with each timbre's own
        // settings. This checks that the right inputs reach each LFO, not the formula; the
        // doubling at 120 BPM further down tests the tempo's effect separately.
        EXPECT_FLOAT_EQ(g.lfo1RateHz_, lfoRateHz(true, s.lfo1SyncType_, s.lfo1Rate_,
                                                 s.lfo1RateLowLimit_, s.lfo1RateHighLimit_, 60.0f));
        EXPECT_FLOAT_EQ(g.lfo2RateHz_, lfoRateHz(true, s.lfo2SyncType_, s.lfo2Rate_,
                                                 s.lfo2RateLowLimit_, s.lfo2RateHighLimit_, 60.0f));
        EXPECT_FLOAT_EQ(g.pitchLfoRateHz_,
                        lfoRateHz(true, s.pitchLfoSyncType_, s.pitchLfoRate_,
                                  s.pitchLfoRateLowLimit_, s.pitchLfoRateHighLimit_, 60.0f));
    }
    // Half the tempo, half every synced rate.
    const float at60 = engine_->voices_.group(1).lfo1RateHz_;
    panel_->internalTempo.setUnitValue(120.0f);
    pass();
    EXPECT_FLOAT_EQ(engine_->voices_.group(1).lfo1RateHz_, 2.0f * at60);
}

TEST_F(ApplyTempoTransportTest, SequencerDivisionKnobWritesTheSequenceAndStepsPerBeat) {
    // A knob position that selects a straight sixteenth: 96 ticks, four steps a beat.
    const float sixteenth = 0.7f;
    // Guards the knob position: if 0.7 no longer selected index 16, none of the figures below
    // would mean anything.
    ASSERT_EQ(ClockDivider::divisionIndexOf(sixteenth, DivisionType::Straight), 16);
    // Cleared first, so that finding it set after the tick proves the knob's change marked the
    // sequence as edited.
    seq_->currentSequence().modified = false;
    panel_->seqClockDiv.setValue(sixteenth);
    pass();
    EXPECT_FLOAT_EQ(rates_->seqStepsPerBeat, 4.0f);
    EXPECT_FLOAT_EQ(engine_->engineClock_.seqStepsPerQuarter.load(), 4.0f);
    // The rates above are already right after the pass, but the sequence itself is written on the
    // router's tick.
    routerTick();
    EXPECT_FLOAT_EQ(seq_->currentSequence().ClockDiv, sixteenth);
    EXPECT_TRUE(seq_->currentSequence().modified);
    EXPECT_EQ(seq_->divider().selected(), 16);

    // The type moves the index; the steps per beat wait for the knob's next turn.
    panel_->seqClockDivType.setIndex(1);
    pass();
    routerTick();
    EXPECT_EQ(seq_->currentSequence().ClockDivType, 1);
    EXPECT_EQ(seq_->divider().selected(), 17);
    EXPECT_FLOAT_EQ(rates_->seqStepsPerBeat, 4.0f);
    // Index 17 gives 6 steps a beat, half as many again as the 4 of index 16. The figure arrives
    // with the engine's period, not with the pass that took the new type.
    engine_->runOnePeriod(1);  // the cycle copies the sequencer's own figure
    EXPECT_FLOAT_EQ(rates_->seqStepsPerBeat, 6.0f);

    // While the clock input drives the steps the knob changes nothing.
    seq_->setForceSixteenth(true);
    panel_->seqClockDiv.setValue(0.1f);
    pass();
    routerTick();
    EXPECT_FLOAT_EQ(seq_->currentSequence().ClockDiv, sixteenth);
    EXPECT_FALSE(panel_->seqClockDiv.isChanged());
}

TEST_F(ApplyTempoTransportTest, ArpeggiatorDivisionFollowsKnobAndTypeUnlessLocked) {
    panel_->arpClockDiv.setValue(0.7f);
    pass();
    EXPECT_FLOAT_EQ(rates_->arpStepsPerBeat, 4.0f);
    routerTick();
    EXPECT_EQ(arp_.divider().selected(), 16);
    EXPECT_FLOAT_EQ(arp_.divider().position(), 0.7f);

    // Changing the type moves the selected index from 16 to 15 on the tick, while the steps per
    // beat keep the 4 set by the knob's last turn.
    panel_->arpClockDivType.setIndex(2);  // dotted
    pass();
    routerTick();
    EXPECT_EQ(arp_.divider().selected(), 15);
    EXPECT_FLOAT_EQ(rates_->arpStepsPerBeat, 4.0f);

    // A locked division ignores the knob in both places: the divider stays on 15 and the steps per
    // beat stay at 4, although position 0 was asked for.
    arp_.setDivisionLocked(true);
    panel_->arpClockDiv.setValue(0.0f);
    pass();
    routerTick();
    EXPECT_EQ(arp_.divider().selected(), 15);
    EXPECT_FLOAT_EQ(rates_->arpStepsPerBeat, 4.0f);
}

TEST_F(ApplyTempoTransportTest, PlayAsksForStartUntilTheRouterRunsThenForStop) {
    int anyButton = 0;
    engine_->callbacks_.anyButtonCallback_ = [&](BaseElement*) { ++anyButton; };
    GlobalPanelToggle& play = panel_->seqPlayButton;
    // Pressed twice before the router acted: both ask for a start (no clock cable: 0).
    play.setState(!play.state_);
    EXPECT_EQ(pass().router, Routers{router(3, 0)});
    play.setState(!play.state_);
    EXPECT_EQ(pass().router, Routers{router(3, 0)});
    // The test sets this by hand to stand for a router that has begun to play; no router tick runs
    // here.
    seq_->settings().playRequest.store(true);
    play.setState(!play.state_);
    EXPECT_EQ(pass().router, Routers{router(4, 0)});
    EXPECT_EQ(anyButton, 3);
    EXPECT_TRUE(pass().router.empty());
}

TEST_F(ApplyTempoTransportTest, RecButtonFollowsTheRecordStateTable) {
    GlobalPanelToggle& rec = panel_->seqRecButton;
    std::vector<bool> reported;
    engine_->callbacks_.seqRecordButtonCallback_ = [&](bool s) { reported.push_back(s); };
    struct Case {
        const char* name;
        int before;
        std::uint8_t press;  // the state the press leaves
        bool shift;
        int after;
        std::uint8_t button;
        std::int32_t led;
        bool snapshot;
    };
    // Each row sets its own starting record state. Shift leads to state 1 with LED mode 3, and a
    // plain press that turns the button on leads to state 2. In the "flipped off" row the press
    // leaves the button at 0, but recording goes on, so the pass must put it back to 1.
    const Case cases[] = {
        {"on from off", 0, 1, false, 2, 1, 0, true},
        {"on from off with shift", 0, 1, true, 1, 1, 3, true},
        {"shift while recording, flipped off", 2, 0, true, 1, 1, 3, false},
        {"shift while recording, flipped on", 2, 1, true, 1, 1, 3, false},
        {"off", 1, 0, false, 0, 0, 0, false},
        {"on again while recording", 1, 1, false, 2, 1, 0, false},
    };
    for (const Case& c : cases) {
        seq_->setRecordState(c.before);
        seq_->currentSequence().steps[0].notes[0].Pitch = 40;
        panel_->shiftButton.state_ = c.shift ? 1 : 0;
        // The button is first put in the opposite state, so that setState() is a real change and
        // raises the flag even when a row leaves the button as the last one did.
        rec.state_ = c.press ? 0 : 1;
        rec.setState(c.press);
        reported.clear();
        pass();
        EXPECT_EQ(reported, std::vector<bool>{c.press != 0}) << c.name;
        EXPECT_EQ(seq_->recordState(), c.after) << c.name;
        EXPECT_EQ(rec.state_, c.button) << c.name;
        EXPECT_FALSE(rec.isChanged()) << c.name;
        EXPECT_EQ(rec.ledMode_, c.led) << c.name;
        // A snapshot taken now brings the pitch back after it is changed.
        seq_->currentSequence().steps[0].notes[0].Pitch = 41;
        seq_->undoRecording();
        const int restored = seq_->currentSequence().steps[0].notes[0].Pitch;
        // Only rows that expect a snapshot are checked, because undoRecording() could otherwise
        // bring back one taken in an earlier row.
        if (c.snapshot) {
            EXPECT_EQ(restored, 40) << c.name;
        }
    }
    panel_->shiftButton.state_ = 0;
}

TEST_F(ApplyTempoTransportTest, RecWithInitHeldRestoresTheFirstLaneAndPutsTheButtonBack) {
    GlobalPanelToggle& rec = panel_->seqRecButton;
    Sequence& s = seq_->currentSequence();
    // Without a snapshot nothing is restored, but the button still goes back.
    panel_->panelInitButton.buttonDown_ = 1;
    s.steps[3].notes[2].Pitch = 50;
    int announced = 0;
    panel_->changedElementCallback_ = [&](BaseElement* e) { announced += e == &rec ? 1 : 0; };
    rec.setState(1);
    // The count is reset after the press, so the one announcement expected below is the pass
    // putting the button back to 0.
    announced = 0;
    pass();
    EXPECT_EQ(rec.state_, 0);
    EXPECT_EQ(announced, 1);
    EXPECT_EQ(s.steps[3].notes[2].Pitch, 50);
    EXPECT_EQ(seq_->recordState(), 0);

    // With one: the first lane comes back, the coin-toss lane stays.
    seq_->snapshotSteps();
    s.steps[3].notes[2].Pitch = 51;
    s.steps[3].coinTossNotes[2].Pitch = 52;
    // Cleared so that the check below shows the restore itself marks the sequence as modified.
    s.modified = false;
    rec.setState(1);
    pass();
    EXPECT_EQ(s.steps[3].notes[2].Pitch, 50);
    EXPECT_EQ(s.steps[3].coinTossNotes[2].Pitch, 52);
    EXPECT_TRUE(s.modified);
    EXPECT_EQ(rec.state_, 0);
    panel_->panelInitButton.buttonDown_ = 0;
}

TEST_F(ApplyTempoTransportTest, AdvReleaseEndsThePressedStepsNotesThroughTheRouter) {
    Sequence& s = seq_->currentSequence();
    s.Length = 4;
    // Two notes are active and a third is not. The active ones end on different channels, 0 and 11
    // in the expected list, and the inactive pitch 70 must produce no note-off.
    s.steps[1].notes[0] = SeqNote{60, 4.0f, 90, 0, 0, false, true};
    s.steps[1].notes[3] = SeqNote{67, 4.0f, 80, 0, 1, false, true};
    s.steps[1].notes[5] = SeqNote{70, 4.0f, 70, 0, 0, false, false};  // not active
    GlobalPanelToggle& adv = panel_->seqAdvButton;

    // A release with nothing pending schedules nothing.
    adv.setState(0);
    // The button is already up, so setState(0) may count as no change; raising the flag by hand
    // makes sure the pass handles a release.
    adv.changed_.store(1);
    pass();
    routerTick();
    const std::size_t idle = scheduler_.size();

    adv.setState(1);
    pass();
    routerTick();  // the router steps to step 1 and starts its notes
    ASSERT_EQ(seq_->positions()[0].step, 1);
    const std::size_t afterPress = scheduler_.size();
    EXPECT_GT(afterPress, idle);

    adv.setState(0);
    pass();
    // The note-offs must be due on the very tick that handles the release. Filtering on that tick
    // keeps out note-offs queued for other times.
    const std::uint32_t releasedAt = tick_ + 1;
    routerTick();
    std::vector<std::string> offs;
    scheduler_.forEach([&](const MidiScheduler::Event& e) {
        if (e.kind == MidiEventKind::NoteOff && e.due == releasedAt)
            offs.push_back(std::to_string(e.source) + ":" + std::to_string(e.channel()) + ":" +
                           std::to_string(e.noteNumber()) + ":" + std::to_string(e.velocity()));
    });
    EXPECT_EQ(offs, (std::vector<std::string>{"254:0:60:90", "254:11:67:80"}));

    // Only once: a second release finds nothing pending.
    adv.setState(0);
    adv.changed_.store(1);
    const std::size_t before = scheduler_.size();
    pass();
    routerTick();
    // The queue may shrink, since the tick can take out events that have fallen due, so the check
    // is only that the second release adds nothing.
    EXPECT_LE(scheduler_.size(), before);
}

}  // namespace
