// Tap tempo, the output levels and mute, the sustain pedal, and
// one pass with every element's flag raised, through the real apply pass.
#include <chrono>
#include <optional>

#include "engine/ApplyOutputs.h"
#include "platform/Clock.h"
#include "tests/engine/EngineFixture.h"
#include "tests/support/RealTimeScope.h"

namespace {

using namespace std::chrono_literals;

// Hours of uptime since the epoch: a float of seconds would not tell 0.4 s from 0.5 s here.
constexpr std::chrono::nanoseconds EPOCH_NOW = std::chrono::seconds(1'700'000'000);

// One TapTempo takes all the taps, so each row depends on the rows before it and their order
// matters. A row's "after" is the gap since the previous tap, and an empty tempo means the tap
// must return nothing.
TEST(TapTempo, TempoFiguresOfASeriesOfTaps) {
    struct Tap {
        std::chrono::nanoseconds after;
        std::optional<float> tempo;
    };
    // The 2500 ms row follows a restart, so 24 BPM is a first interval and is held at 30 without
    // being blended with the earlier 129. Blending would have given 129 + (30 - 129) x 0.3 = 99.3.
    const Tap taps[] = {
        {0ns, std::nullopt},                      // a first tap long after the start only begins
        {500ms, 120.0f},                          // one interval
        {500ms, 120.0f},                          // and stays there
        {400ms, 129.0f},                          // 120 + (150 - 120) x 0.3
        {6s, std::nullopt},                       // a pause over 5 s restarts the series
        {2500ms, 30.0f},                          // 24 BPM is held at 30
        {6s, std::nullopt},  {4s, std::nullopt},  // 15 BPM changes nothing
        {0ns, std::nullopt},                      // two taps in one instant: no division by zero
    };
    TapTempo t;
    std::chrono::nanoseconds now = EPOCH_NOW;
    for (const Tap& tap : taps) {
        now += tap.after;
        const std::optional<float> got = t.tap(now);
        // This has to be an ASSERT: the body below dereferences the expected tempo whenever a
        // tempo came back, which is valid only if both are present.
        ASSERT_EQ(got.has_value(), tap.tempo.has_value()) << tap.after.count();
        if (got) {
            EXPECT_NEAR(*got, *tap.tempo, 1e-3f) << tap.after.count();
        }
    }
}

class ApplyOutputsTest : public EngineTest {
  protected:
    // The extra pass takes up flags already raised by the set-up, so a later pass in a test
    // applies that test's own changes.
    void SetUp() override {
        EngineTest::SetUp();
        engine_->applyChangedParameters();
    }
    // Reads where the slew is heading, not its present value, so a test can check it straight
    // after one pass without waiting for a ramp. In these tests index 1 is the low cut, 3 and 4
    // the main level, and 5 and 6 the headphones.
    float target(std::size_t slew) const { return engine_->output_.outputSlews_[slew].target_; }
    void setMainLevel(float level) {
        panel_->mainOutLevel.setUnitValue(level);
        engine_->applyChangedParameters();
    }
};

TEST_F(ApplyOutputsTest, TapTempoButtonSetsTheBpmKnobOnTheRealTimeClock) {
    // In manual mode time moves only through advance(), so the gap between the presses is exactly
    // 400 ms however slowly the test runs. The clock is not handed to the engine, so it must stay
    // alive while the passes run.
    platform::VirtualClock clock(platform::VirtualClock::Mode::Manual);
    GlobalPanelToggle& tap = panel_->tapTempoButton;
    const float before = panel_->bpm.displayValue();
    for (int i = 0; i < 2; ++i) {
        tap.setState(tap.state_ == 0 ? 1 : 0);  // toggle-mode: each press flips it
        engine_->applyChangedParameters();
        // The first press only starts a series, so the knob must not move yet. The second comes
        // 0.4 s later and gives 60 / 0.4 = 150 BPM, with no earlier figure to smooth against.
        if (i == 0) {
            EXPECT_EQ(panel_->bpm.displayValue(), before);
        }
        clock.advance(400ms);
    }
    EXPECT_NEAR(panel_->bpm.displayValue(), 150.0f, 0.01f);
    // The tempo rule later in the same pass takes the knob up.
    EXPECT_FALSE(panel_->bpm.isChanged());
}

TEST_F(ApplyOutputsTest, LevelLawMuteAndHeadphones) {
    struct Case {
        float level;
        float gain;
    };
    // The expected gains fit 1 + log10(level) / 10, floored at 0. A level of 0.01 gives 1 - 0.2 =
    // 0.8, and 1e-11 gives 1 - 1.1 = -0.1, which is held at 0. Slew 4 receives the level itself,
    // without the curve.
    const Case cases[] = {{0.0f, 0.0f}, {1.0f, 1.0f}, {0.01f, 0.8f}, {1e-11f, 0.0f}};
    for (const Case& c : cases) {
        setMainLevel(c.level);
        EXPECT_NEAR(target(3), c.gain, 1e-6f) << c.level;
        EXPECT_NEAR(target(4), c.level, 1e-9f) << c.level;
    }
    // At 0.01 the two slews have clearly different targets, 0.8 and 0.01, so swapping them would
    // show. Muting sends both to 0 but leaves the knob alone, which is why unmuting restores both
    // figures without setting the level again.
    setMainLevel(0.01f);
    panel_->outputMute.setState(1);
    engine_->applyChangedParameters();
    EXPECT_EQ(target(3), 0.0f);
    EXPECT_EQ(target(4), 0.0f);
    panel_->outputMute.setState(0);
    engine_->applyChangedParameters();
    EXPECT_NEAR(target(3), 0.8f, 1e-6f);
    EXPECT_NEAR(target(4), 0.01f, 1e-9f);

    panel_->headphoneLevel.setUnitValue(0.01f);
    engine_->applyChangedParameters();
    EXPECT_NEAR(target(5), 0.8f, 1e-6f);
    EXPECT_NEAR(target(6), 0.01f, 1e-9f);
}

TEST_F(ApplyOutputsTest, LowCutPotDrivesItsOutputSlewEveryNormalPeriod) {
    constexpr int LOW_CUT_POT = 55;
    start();
    board_->setAnalog(LOW_CUT_POT, 60000);
    // The knob may need several periods to reach the new analog reading. The limit of 200 keeps
    // the loop from running forever, and the ASSERT below reports a knob that never got there.
    for (int i = 0; i < 200 && panel_->outputLowCut.displayValue() < 0.9f; ++i) period();
    // The knob is read after this further period and compared with the slew target for exact
    // equality, so the two must have settled on the same value.
    period();
    const float cut = panel_->outputLowCut.displayValue();
    ASSERT_GT(cut, 0.9f);
    EXPECT_EQ(target(1), cut);
}

TEST_F(ApplyOutputsTest, SustainPedalHoldsTheShownTimbreOrBothAndReleasesBoth) {
    PanelState& p = *panel_;
    auto down = [&](int t) { return engine_->voices_.group(t).settings_.sustainPedalDown_; };
    // Until the split is switched on, the pedal reaches only the displayed timbre, here 1, and
    // timbre 0 must stay untouched.
    p.displayTimbre_ = 1;
    p.sustainPedal.setState(1);
    engine_->applyChangedParameters();
    EXPECT_EQ(down(0), 0);
    EXPECT_EQ(down(1), 1);
    p.sustainPedal.setState(0);
    engine_->applyChangedParameters();
    EXPECT_EQ(down(1), 0);

    // The field is written directly, so it raises no flag of its own and the pass is driven by the
    // pedal change. Timbre 1 is still the one shown, yet both timbres must now take the pedal.
    p.timbreSplit.state_ = 1;
    p.sustainPedal.setState(1);
    engine_->applyChangedParameters();
    EXPECT_EQ(down(0), 1);
    EXPECT_EQ(down(1), 1);
    p.sustainPedal.setState(0);
    engine_->applyChangedParameters();
    EXPECT_EQ(down(0), 0);
    EXPECT_EQ(down(1), 0);
}

TEST_F(ApplyOutputsTest, EveryFlagRaisedOnePassAllocatesNothingAndClearsTheseSteps) {
    PanelState& p = *panel_;
    // Flags are raised without changing any value, so every element is handled in one pass with
    // the value it already holds.
    for (GlobalElement* g : p.globalElements_) g->changed_.store(1);
    for (PerTimbreElement* t : p.perTimbreElements_) t->markBothChanged();
    {
        // The scope covers just the pass, so allocations made by the test's own set-up and checks
        // are not counted.
        testsupport::RealTimeScope scope;
        engine_->applyChangedParameters();
        EXPECT_TRUE(scope.clean()) << scope.describe();
    }
    const GlobalElement* applied[] = {
        &p.enterButton,
        &p.midiButton,
        &p.cvButton,
        &p.menuButton,
        &p.tuningButton,
        &p.saveButton,
        &p.copyButton,
        &p.soft0Button,
        &p.soft3Button,
        &p.lfo1AssignButton,
        &p.gEg2AssignButton,
        &p.assignModExpButton,
        &p.mainOutLevel,
        &p.headphoneLevel,
        &p.outputMute,
        &p.tapTempoButton,
        &p.midiStartStopOut,
        &p.midiClockOut,
        &p.clockSource,
        &p.arpStartStopIn,
        &p.seqStartStopIn,
        &p.clockInPpqn,
        &p.keyboardMidiOutChannel,
        &p.lhcMidiOutChannel,
        &p.midiMultiMode,
        &p.midiInChannel,
        &p.multiInBChannel,
        &p.seqProgramChangeChannel,
        &p.localKeyboard,
        &p.localLhc,
        &p.sendCc,
        &p.receiveCc,
        &p.sendProgramChange,
        &p.receiveProgramChange,
        &p.sustainInPolarity,
        &p.clockInMode,
        &p.clockOutSource,
        &p.intClockDiv,
        &p.lfo1MoreButton,
        &p.outputMoreButton,
        &p.pageUpButton,
        &p.pageDownButton,
        &p.panelCompareButton,
        &p.panelInitButton,
        &p.backButton,
        &p.chordLearnButton,
        &p.progBankButton,
        &p.progStepButton,
        &p.showParamChanges,
        &p.paramChangeTime,
        &p.knobMode,
        &p.stepButton[0],
        &p.stepButton[15],
        &p.panelButton,
    };
    for (const GlobalElement* g : applied) EXPECT_FALSE(g->isChanged()) << p.rowOf(g)->name;
    // The hold button keeps a flag per timbre, so it is asked through changedTimbres(); -1 is the
    // answer when no timbre is left to apply.
    EXPECT_EQ(p.hold.changedTimbres(), -1);
}

}  // namespace
