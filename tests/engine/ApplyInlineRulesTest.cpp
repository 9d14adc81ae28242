// The elements the apply pass applies itself, through the real pass: global LFO and envelope
// settings, trigger sources, delay settings, shared pots, split point, keyboard octave, tempo
// knob and panic.
#include <string>
#include <vector>

#include "engine/UserWaves.h"
#include "tests/engine/EngineFixture.h"

namespace {

// Sets panel elements, runs the engine's real apply pass and checks what arrived in the voices,
// delay, arpeggiator, chord memory and routers. Split points, tempos and panics leave the engine
// as calls, so two recording routers stand in and keep what they are sent. The fixture connects
// them, runs one pass and empties their records, so a test counts only its own posts. Each test
// then repeats one cycle: change elements, call pass(), compare. Router records grow over a whole
// test, while the button count covers the latest pass.
class RecordingNoteRouter : public IdleNoteRouter {
  public:
    void setSplitPoint(int note) override { splitPoints.push_back(note); }
    std::vector<int> splitPoints;
};

// Keeps each tempo in order and counts panics. The engine asks followsPanelTempo() for permission
// to post, so a test sets follows to choose whether a tempo change goes out or is dropped.
class RecordingMidiRouter : public MidiRouterControl {
  public:
    void requestTempo(float bpm) override { tempos.push_back(bpm); }
    void requestPanic() override { ++panics; }
    bool followsPanelTempo() const override { return follows; }
    std::vector<float> tempos;
    int panics = 0;
    bool follows = true;
};

class ApplyInlineRulesTest : public EngineTest {
  protected:
    void SetUp() override {
        EngineTest::SetUp();
        engine_->connectMidiSide({arpeggiator_, sequencer_, noteRouter_, midiRouter_});
        engine_->callbacks_.anyButtonCallback_ = [this](BaseElement*) { ++buttons_; };
        // Must come before the records are emptied: whatever this first pass posts for the panel's
        // starting values would otherwise be counted by the tests.
        pass();
        noteRouter_.splitPoints.clear();
        midiRouter_.tempos.clear();
        midiRouter_.panics = 0;
    }

    void pass() {
        // Reset before the pass, so buttons_ afterwards tells how many elements called back in
        // this pass alone.
        buttons_ = 0;
        engine_->applyChangedParameters();
    }

    IdleArpeggiator arpeggiator_;
    IdleSequencer sequencer_;
    RecordingNoteRouter noteRouter_;
    RecordingMidiRouter midiRouter_;
    int buttons_ = 0;
};

TEST_F(ApplyInlineRulesTest, GlobalLfoSettingsReachTheirLfo) {
    PanelState& p = *panel_;
    GlobalLfo& lfo = engine_->voices_.globalLfo2_;
    // Waveform codes by selector position.
    const int codes[] = {0, 1, 4, 6, 8};
    // Starting at 4 makes index 0 a move from another position, so every round has a real change
    // to apply and exactly one callback to expect.
    for (int i : {4, 0, 1, 2, 3}) {
        p.gLfo2Waveform.setIndex(i);
        pass();
        EXPECT_EQ(lfo.lfo_.waveform_, codes[i]) << i;
        EXPECT_EQ(buttons_, 1) << i;
    }
    p.gLfo2UserWaveform.setIndex(3);
    p.gLfo2Env.setState(1);
    p.gLfo2SyncType.setIndex(2);
    p.gLfo2Sync.setState(1);
    p.gLfo2ResetOnStart.setState(1);
    // Set relative to the present value so that it is certain to differ. The check below reads the
    // element back, so it holds even if the knob limits or rounds the number.
    p.gLfo2RateLowLimit.setUnitValue(p.gLfo2RateLowLimit.displayValue() + 1.0f);
    pass();
    // Compares addresses: the LFO points into the shared wave table and holds no copy of the wave.
    EXPECT_EQ(lfo.lfo_.userWave_, USER_WAVES[3].data());
    EXPECT_EQ(lfo.lfo_.oneShot_, 1);
    EXPECT_EQ(lfo.syncDivision_, 2);
    EXPECT_EQ(lfo.sync_, 1);
    EXPECT_EQ(lfo.resetOnStart_, 1);
    EXPECT_EQ(lfo.rateLow_, p.gLfo2RateLowLimit.displayValue());
    // Five toggles and selectors call back; the limit knob does not.
    EXPECT_EQ(buttons_, 5);
    // Global LFO 1 is untouched.
    EXPECT_EQ(engine_->voices_.globalLfo1_.sync_, 0);
}

TEST_F(ApplyInlineRulesTest, GlobalEnvelopeSettingsAndTriggerSources) {
    PanelState& p = *panel_;
    GlobalEnvelope& env = engine_->voices_.globalEnv1_;
    p.gEg1AttackCurve.setUnitValue(0.4f);
    p.gEg1ReleaseCurve.setUnitValue(-0.3f);
    p.gEg1Loop.setState(1);
    p.gEg1Velocity.setState(1);
    p.gEg1VelocityCurve.setIndex(2);
    p.gEg1VoiceStealingMode.setState(1);
    p.gEg1Multitrig.setState(1);
    pass();
    EXPECT_NEAR(env.envelope_.attackCurve_, 0.4f, 1e-4f);
    EXPECT_NEAR(env.envelope_.releaseCurve_, -0.3f, 1e-4f);
    EXPECT_EQ(env.envelope_.loop_, 1);
    EXPECT_EQ(env.velocity_, 1);
    EXPECT_EQ(env.velocityCurve_, 2);
    EXPECT_EQ(env.envelope_.startFromCurrentLevel_, 1);
    EXPECT_EQ(env.envelope_.multiTrigger_, 1);

    TimbreVoiceGroup& a = engine_->voices_.timbreA_;
    TimbreVoiceGroup& b = engine_->voices_.timbreB_;
    // Pairs a source toggle with the flag it controls. The pointer to member lets one loop read
    // the same flag in both timbre groups.
    struct Case {
        GlobalVirtualToggle* source;
        std::uint8_t TimbreVoiceGroup::*trigger;
    };
    const Case cases[] = {
        {&p.gEg1Source, &TimbreVoiceGroup::triggersGlobalEnvelope1_},
        {&p.gEg2Source, &TimbreVoiceGroup::triggersGlobalEnvelope2_},
        {&p.gRt1Source, &TimbreVoiceGroup::triggersGlobalRandom1_},
        {&p.gRt2Source, &TimbreVoiceGroup::triggersGlobalRandom2_},
    };
    for (const Case& c : cases) {
        // State 1 gives the trigger to timbre B and takes it from A, and state 0 does the reverse,
        // so exactly one timbre triggers the shared module after either pass.
        c.source->setState(1);
        pass();
        EXPECT_EQ(a.*c.trigger, 0);
        EXPECT_EQ(b.*c.trigger, 1);
        c.source->setState(0);
        pass();
        EXPECT_EQ(a.*c.trigger, 1);
        EXPECT_EQ(b.*c.trigger, 0);
    }
}

TEST_F(ApplyInlineRulesTest, DelaySettingsReachTheDelayAndItsDerivations) {
    PanelState& p = *panel_;
    PylonSoundengine& e = *engine_;
    p.delayCharacterFilter.setIndex(2);
    pass();
    EXPECT_EQ(e.delayInputs_.filterMode_, 2);
    EXPECT_TRUE(e.delayParameters_.characterFilterOn);
    // Index 0 turns the character filter off and derives the amounts again.
    e.delayFilterAmount_ = -5.0f;
    p.delayCharacterFilter.setIndex(0);
    pass();
    EXPECT_EQ(e.delayInputs_.filterMode_, 0);
    EXPECT_FALSE(e.delayParameters_.characterFilterOn);
    // The -5 planted before the pass would survive if only the filter mode had been updated, so
    // equality here shows that the amount was derived again.
    EXPECT_EQ(e.delayFilterAmount_, deriveDelayCharacter(e.delayInputs_).filterAmount);

    // Applied as 1 in a pass of its own, so that the 0 set below is a change that has to reach the
    // engine.
    p.delayMainOutMix.setState(1);
    pass();
    p.delayCharacterDiffusionTime.setUnitValue(3000.0f);
    p.delaySend.setUnitValue(0.5f);
    p.delayMainOutMix.setState(0);
    p.delayPingPongMode.setState(1);
    p.delayCharacterFilterType.setIndex(1);
    p.delayLink.setState(1);
    pass();
    // The knob is set in display units but the engine keeps another scale: 3000 arrives as 0.25.
    EXPECT_NEAR(e.delayDiffusionTime_, 0.25f, 1e-4f);
    EXPECT_NEAR(e.delaySendAmount_, 0.5f, 1e-4f);
    EXPECT_EQ(e.delayMainOutOn_, 0);
    EXPECT_EQ(e.delayInputs_.linkOn_, 1);
    // The expected time is derived from the inputs this pass has just updated, link included, so a
    // right time left from before the link went on would not match.
    EXPECT_EQ(e.delayTimeRight_, deriveDelayTimes(e.delayInputs_).right);

    // The delay itself takes its settings at the next hand-off.
    e.modulation_.handOff(e.delayParameters_);
    EXPECT_TRUE(e.modulation_.delay_.pingPong_);
    EXPECT_EQ(e.modulation_.delay_.characterFilterType_, 1);

    // Resolution: both bit crushers take the depth and the highest code.
    p.delayResolution.setIndex(1);
    pass();
    p.delayResolution.setIndex(0);
    pass();
    e.modulation_.handOff(e.delayParameters_);
    for (const Orvo::BitCrusher* c :
         {&e.modulation_.delay_.crusherLeft_, &e.modulation_.delay_.crusherRight_}) {
        EXPECT_EQ(c->bits_, 12.0f);
        EXPECT_EQ(c->levels_, 4095);
    }
}

TEST_F(ApplyInlineRulesTest, DelayTimbreButtonsRouteEachTimbreOnItsOwn) {
    int anyButton = 0;
    // Replaces the fixture's counter with one that pass() does not reset. The final 3 is therefore
    // a total: one button in the first pass and two in the second.
    engine_->callbacks_.anyButtonCallback_ = [&](BaseElement*) { ++anyButton; };
    using Routing = std::pair<int, int>;
    // Reads both delay fields of a group as a pair, because they must switch together.
    auto routing = [this](int t) {
        const TimbreVoiceGroup& g = engine_->voices_.group(t);
        return Routing(g.delayOn_, g.delayOnFlag_);
    };
    panel_->delayTimbreBeta.setState(1);
    pass();
    EXPECT_EQ(routing(0), Routing(0, 0));
    EXPECT_EQ(routing(1), Routing(1, 1));
    panel_->delayTimbreAlpha.setState(1);
    panel_->delayTimbreBeta.setState(0);
    pass();
    EXPECT_EQ(routing(0), Routing(1, 1));
    EXPECT_EQ(routing(1), Routing(0, 0));
    EXPECT_EQ(anyButton, 3);
}

TEST_F(ApplyInlineRulesTest, SharedPotsDriveTheGlobalOrTheEditedTimbresElement) {
    PanelState& p = *panel_;
    GlobalPanelKnob& pot = p.ampEgSustainPot;
    engine_->sharedPotsGlobal_ = 1;
    pot.setUnitValue(0.3f);
    pass();
    EXPECT_NEAR(p.gEg2Sustatin.displayValue(), 0.3f, 1e-4f);
    // The global element is then applied later in the same pass.
    EXPECT_NEAR(engine_->voices_.globalEnv2_.sustain_, 0.3f, 1e-4f);

    // The same pot now writes timbre B's own sustain. The global element must keep the 0.3 from
    // the earlier pass, which shows that a pot drives one target or the other and not both.
    engine_->sharedPotsGlobal_ = 0;
    processor_->editTimbre_ = TIMBRE_B;
    pot.setUnitValue(0.6f);
    pass();
    EXPECT_NEAR(p.vcaEnvelopeSustain.timbreDisplayValue(TIMBRE_B), 0.6f, 1e-4f);
    EXPECT_NEAR(p.gEg2Sustatin.displayValue(), 0.3f, 1e-4f);
}

TEST_F(ApplyInlineRulesTest, SplitPointOctaveTempoAndPanic) {
    PanelState& p = *panel_;
    p.voiceControlSplitPoint.setValue(60.0f);
    pass();
    // Comparing the whole list also proves that the pass posted the split point exactly once.
    EXPECT_EQ(noteRouter_.splitPoints, std::vector<int>{p.voiceControlSplitPoint.value_});

    for (int i : {0, 2, 1}) {
        p.kbOctave.setIndex(i);
        pass();
        // Positions 0, 1 and 2 give 12, 24 and 36 semitones, so even the lowest position
        // transposes by an octave.
        EXPECT_EQ(processor_->transpose_, (i + 1) * 12) << i;
    }

    // The tempo knob is posted while the router follows the panel's tempo, else dropped. A
    // tempo its pot did not make becomes the pot's takeover target; the pot's own leaves it.
    p.bpm.setUnitValue(133.0f);
    pass();
    ASSERT_EQ(midiRouter_.tempos.size(), 1u);
    EXPECT_NEAR(midiRouter_.tempos[0], 133.0f, 0.01f);
    EXPECT_FLOAT_EQ(p.bpm.takeover_.target, p.bpm.toNormal(133.0f));
    // Imitates a turn of the pot itself: the raw position 0.6 goes through the takeover and is
    // then applied with its result. The tempo for 0.6 is posted, yet the takeover target stays at
    // the place of 133.
    const float moved = p.bpm.takeoverPosition(0.6f, 0);
    p.bpm.applyPotValue(moved, 0.6f);
    pass();
    ASSERT_EQ(midiRouter_.tempos.size(), 2u);
    EXPECT_NEAR(midiRouter_.tempos[1], p.bpm.toDisplay(0.6f), 0.01f);
    EXPECT_FLOAT_EQ(p.bpm.takeover_.target, p.bpm.toNormal(133.0f));
    midiRouter_.follows = false;
    p.bpm.setUnitValue(90.0f);
    pass();
    EXPECT_EQ(midiRouter_.tempos.size(), 2u);
    // The change flag is cleared although the tempo was dropped, so 90 does not linger as a
    // pending change to be posted once the router follows again.
    EXPECT_FALSE(p.bpm.isChanged());

    // Panic on the press and on the release.
    p.midiPanic.setState(1);
    pass();
    p.midiPanic.setState(0);
    pass();
    EXPECT_EQ(midiRouter_.panics, 2);
}

TEST_F(ApplyInlineRulesTest, ArpeggiatorSettingsAreWrittenAsTheRouterReadsThem) {
    PanelState& p = *panel_;
    ArpSettings& a = arpeggiator_.settings();
    p.arpOrder.setIndex(2);
    p.arpRange.setIndex(3);
    p.arpFwBw.setState(1);
    p.arpLock.setState(1);
    p.arpOctaveMovement.setIndex(1);
    p.arpPatternAlternate.setIndex(2);
    p.arpLockLength.setValue(24.0f);
    p.arpFwBwRandomLength.setValue(40.0f);
    p.arpSwing.setUnitValue(0.75f);
    p.arpGateLen.setUnitValue(0.3f);
    p.arpGateProb.setUnitValue(0.999f);
    // Writing the bits directly goes round any setter, so the changed flag is raised by hand on
    // the next line. Steps 0, 2 and 63 are set; the top bit would be lost if the mask were
    // narrowed on its way.
    p.arpRestSteps.bits_ = 0x8000000000000005ull;
    p.arpRestSteps.changed_.store(1);
    pass();
    EXPECT_EQ(a.order.load(), 2);
    EXPECT_EQ(a.range.load(), 3);
    EXPECT_EQ(a.fwBw.load(), 1);
    EXPECT_EQ(a.lockOn.load(), 1);
    EXPECT_EQ(a.octaveMovement.load(), 1);
    EXPECT_EQ(a.patternAlternate.load(), 2);
    EXPECT_EQ(a.lockLength.load(), p.arpLockLength.value_);
    EXPECT_EQ(a.fwBwRandomLength.load(), p.arpFwBwRandomLength.value_);
    // Swing is rescaled from 0.5..1 to 0..1: a display value of 0.75 becomes (0.75 - 0.5) * 2 =
    // 0.5.
    EXPECT_NEAR(a.swing.load(), (p.arpSwing.displayValue() - 0.5f) * 2.0f, 1e-6f);
    EXPECT_NEAR(a.gateLength.load(), 0.3f, 1e-4f);
    // Percent truncated toward zero.
    EXPECT_EQ(a.gateProbability.load(), 99.0f);
    EXPECT_EQ(a.restSteps.load(), 0x8000000000000005ull);
    // Toggles and selectors call back, the knobs and ranges do not.
    EXPECT_EQ(buttons_, 6);
}

TEST_F(ApplyInlineRulesTest, ChordLearnSwitchesReachTheChordMemory) {
    PanelState& p = *panel_;
    chords_.stageNote(60);
    p.chordFlag1.setState(1);
    pass();
    EXPECT_TRUE(chords_.stagingOn());
    // Clearing empties every staged note, on every change of its switch.
    p.chordFlag2.setState(1);
    pass();
    // A key of -1 marks an empty place in the stage.
    for (int key : chords_.stagedKeys()) EXPECT_EQ(key, -1);
    // Stages a note again so that the switch's return to 0 has something to clear. Without it the
    // second check would pass even if only the press cleared.
    chords_.stageNote(62);
    p.chordFlag2.setState(0);
    pass();
    for (int key : chords_.stagedKeys()) EXPECT_EQ(key, -1);

    // The key-assign switches arm and disarm the learn step.
    EXPECT_FALSE(chords_.learnArmed());
    p.chordFlag4.setState(1);
    pass();
    EXPECT_TRUE(chords_.learnArmed());
    // chordFlag4 is still 1 here, so the learn step follows the switch that changed last and not
    // the standing state of chordFlag4.
    p.chordFlag5.setState(1);
    pass();
    EXPECT_FALSE(chords_.learnArmed());
    p.chordFlag1.setState(0);
    pass();
    EXPECT_FALSE(chords_.stagingOn());
}

}  // namespace
