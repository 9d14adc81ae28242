// The calibration and test cycles on the stepped board: what they write into the voice frames,
// the control block and the audio words, and what the captures take from the codec input.
#include <mutex>
#include <string>
#include <vector>

#include "engine/ApplyOutputs.h"

#include "engine/VoiceRouting.h"
#include "platform/I2c.h"
#include "tests/engine/EngineFixture.h"

namespace {

// Switch 11 and 17 on, level 0 (word 0) at 0.98, level 25 (word 27) full: a singing filter.
VoiceTestRouting resonanceRouting() {
    VoiceTestRouting r{"resonance", {}, 0, {}};
    r.switches[11] = 1;
    r.switches[17] = 1;
    r.levels[0] = 0.98f;
    r.levels[25] = 1.0f;
    return r;
}

// Every level at 0.5 and gate mode 1: the test form scales each level straight.
VoiceTestRouting halfRouting() {
    VoiceTestRouting r{"half", {}, 1, {}};
    r.levels.fill(0.5f);
    r.switches[3] = 1;
    return r;
}

class ServiceCycles : public EngineTest {
  protected:
    void enter(VoiceModes mode) {
        engine_->setVoiceMode(mode);
        start();
        // The block is copied out at the start of a period, so a routing's switch and sync
        // bits reach the window one period after its words.
        period();
        period();
    }
    // Control-block byte b as the last period wrote it.
    std::uint8_t controlBlockByte(int b) const {
        return static_cast<std::uint8_t>(board_->controlWord(b / 4) >> (8 * (b % 4)));
    }
};

TEST_F(ServiceCycles, AutomaticCycleAppliesTheKindsRoutingAndItsRequestWords) {
    static const VoiceTestRouting routing = resonanceRouting();
    engine_->service_.routings_.byCalKind[7] = &routing;
    VoiceCalRequest& r = engine_->service_.requests_[2];
    r.calKind_ = 7;
    r.vcf1CutoffRequest_ = 0.5f;
    r.calOutputOn_ = 1;
    engine_->output_.hardwareControl_.words_.syncB_[2] = 0x1234;  // left for a normal period
    enter(VoiceModes::AutoCal);
    for (int f : {0, 23}) {
        EXPECT_EQ(board_->voiceWord(f, 2, VoiceWord::FILTER1_CUTOFF), 16383);  // 0.5 squared
        EXPECT_EQ(board_->voiceWord(f, 2, VoiceWord::FILTER1_RESONANCE), 0);
        EXPECT_EQ(board_->voiceWord(f, 2, VoiceWord::MIXER_CLIPPING),
                  routingWord(0.02f * 65535.0f));
        EXPECT_EQ(board_->voiceWord(f, 2, VoiceWord::VCA_PAN_P), 65535);  // calibration output on
        EXPECT_EQ(board_->codecOutput(0, f, 0), 0);
        EXPECT_EQ(board_->codecOutput(1, f, 1), 0);
    }
    EXPECT_EQ(controlBlockByte(11) & 0x04, 0x04);
    EXPECT_EQ(controlBlockByte(18) & 0x04, 0x04);
    // The sync words are not copied in this mode.
    EXPECT_EQ(board_->auxWord(4) >> 16, 0u);
}

TEST_F(ServiceCycles, CapturesTakeTheChosenSampleFromTheFramesAfterArmingThenRest) {
    for (int f = 0; f < FRAMES_PER_PERIOD; ++f) {
        board_->setCodecInput(f, 0, 1000);
        board_->setCodecInput(f, 1, -2000);
    }
    enter(VoiceModes::AutoCal);
    ServiceState& s = engine_->service_;
    const auto arm = [&](auto& capture, int channel) {
        std::lock_guard<std::mutex> lock(s.calibrationMutex_);
        capture.arm(channel);
    };
    for (auto [channel, expected] : {std::pair{1, 1000}, std::pair{0, -2000}}) {
        arm(s.audioCapture_, channel);
        ASSERT_TRUE(board_->releasePeriods(AUDIO_CAPTURE_SIZE / FRAMES_PER_PERIOD));
        EXPECT_FALSE(s.audioCapture_.full());  // 512 frames are 21 and a third periods
        ASSERT_TRUE(board_->releasePeriods(1));
        ASSERT_TRUE(s.audioCapture_.full());
        for (float x : s.audioCapture_.data_) ASSERT_FLOAT_EQ(x, expected / 32768.0f);
    }
    // A full capture rests until it is armed again.
    board_->setCodecInput(0, 0, 7);
    ASSERT_TRUE(board_->releasePeriods(2));
    EXPECT_FLOAT_EQ(s.audioCapture_.data_[0], -2000 / 32768.0f);
    arm(s.pitchCapture_, 1);
    ASSERT_TRUE(board_->releasePeriods(AUTO_CAL_VCF_DATA_SIZE / FRAMES_PER_PERIOD + 1));
    EXPECT_TRUE(s.pitchCapture_.full());
}

TEST_F(ServiceCycles, TestCycleAfterResetPlaysStartRoutingAndTones) {
    static const VoiceTestRouting start = halfRouting();
    engine_->service_.routings_.start = &start;
    engine_->resetTestState();
    EXPECT_EQ(engine_->service_.testRoutings_[7].load(), &start);
    enter(VoiceModes::Test);
    for (int v = 0; v < 8; ++v) {
        EXPECT_EQ(board_->voiceWord(0, v, 0), 32767);
        EXPECT_EQ(board_->voiceWord(23, v, 29), 32767);
        EXPECT_EQ(controlBlockByte(3) >> v & 1, 1);
    }
    // Gate mode 1 of voice 3: word 3 + 8 of the sync words, copied to the aux words.
    EXPECT_EQ(board_->auxWord(5) >> 16, 1u << 3);
    for (int f = 0; f < FRAMES_PER_PERIOD; ++f) EXPECT_EQ(board_->codecOutput(0, f, 0), 0);

    engine_->service_.testState_.outputSource_.store(2);
    int low = 0;
    int high = 0;
    for (int p = 0; p < 200; ++p) {
        period();
        for (int f = 0; f < FRAMES_PER_PERIOD; ++f) {
            for (int bank = 0; bank < 2; ++bank) {
                for (int c = 0; c < 2; ++c) {
                    const int w = board_->codecOutput(bank, f, c);
                    ASSERT_GE(w, -6553);
                    ASSERT_LE(w, 6553);
                    low = std::min(low, w);
                    high = std::max(high, w);
                }
            }
        }
    }
    EXPECT_LT(low, -6400);
    EXPECT_GT(high, 6400);

    engine_->service_.testState_.outputSource_.store(1);
    for (int f = 0; f < FRAMES_PER_PERIOD; ++f) {
        board_->setCodecInput(f, 0, 111);
        board_->setCodecInput(f, 1, -222);
    }
    period();
    period();
    EXPECT_EQ(board_->codecOutput(0, 5, 0), -222);
    EXPECT_EQ(board_->codecOutput(0, 5, 1), 111);
    EXPECT_EQ(board_->codecOutput(1, 5, 0), -222);
}

TEST_F(ServiceCycles, ClockOutputFollowsTheTestClockOnePeriodLate) {
    enter(VoiceModes::Test);
    engine_->resetTestState();
    engine_->startClockLoopback(96.0f);
    std::uint32_t previous = engine_->output_.clockOutWord_;
    std::vector<int> risingEdges;  // frame numbers
    bool high = (previous & 1u) != 0;
    for (int p = 0; p < 60; ++p) {
        period();
        // The window carries the word the period before computed.
        EXPECT_EQ(board_->clockOutWord(), previous);
        previous = engine_->output_.clockOutWord_;
        for (int f = 0; f < FRAMES_PER_PERIOD; ++f) {
            const bool bit = (previous >> f & 1u) != 0;
            if (bit && !high) risingEdges.push_back(p * FRAMES_PER_PERIOD + f);
            high = bit;
        }
    }
    // 96 Hz at 24 kHz: a rising edge every 250 frames.
    ASSERT_GE(risingEdges.size(), 4u);
    for (std::size_t i = 1; i < risingEdges.size(); ++i)
        EXPECT_NEAR(risingEdges[i] - risingEdges[i - 1], 250, 1) << i;
    engine_->resetTestState();
    period();
    const std::uint32_t after = engine_->output_.clockOutWord_;
    period();
    EXPECT_EQ(engine_->output_.clockOutWord_, after) << "the reset stops the test clock";
}

// Through the simulated board's loopback cable the clock input measures the test clock.
TEST_F(ServiceCycles, ALoopbackCableBringsTheTestClockBackToTheClockInput) {
    enter(VoiceModes::Test);
    engine_->resetTestState();
    engine_->startClockLoopback(96.0f);
    board_->setClockLoopback(true);
    for (int p = 0; p < 40; ++p) period();
    // 250 frames of 98305000 / 24000 ticks.
    EXPECT_EQ(engine_->clockInPeriodCount(), 1024010u);
    EXPECT_GE(engine_->clockDetectVolts(), 0.3f);
    board_->setClockLoopback(false);
    period();
    period();
    EXPECT_LT(engine_->clockDetectVolts(), 0.3f);
}

TEST_F(ServiceCycles, LeavingTheTestModeGivesTheOutputsBackToTheirKnobs) {
    enter(VoiceModes::Test);
    engine_->resetTestState();
    period();
    EXPECT_EQ(engine_->output_.outputSlews_[4].target_, 0.0f);
    engine_->setVoiceMode(VoiceModes::Normal);
    period();
    EXPECT_EQ(engine_->output_.outputSlews_[4].target_, panel_->mainOutLevel.displayValue());
    EXPECT_EQ(engine_->output_.outputSlews_[6].target_, panel_->headphoneLevel.displayValue());
}

TEST_F(ServiceCycles, ManualTrimGoesOnceToAVoiceLimitedToTheEight) {
    engine_->service_.requests_[7].calKind_ = 2;
    engine_->service_.manualCalVoice_.store(42);
    GlobalVirtualDiscreteRange& trim = panel_->manualCalValue;
    trim.value_ = 0x1ab;  // above the range: only the low byte reaches the DAC
    trim.changed_.store(1);
    enter(VoiceModes::CvCal);
    EXPECT_EQ(platform::simI2c().dacChannel(1, 0x4b, 2), 0xab);
    EXPECT_EQ(engine_->voices_.calibration_.voices[7].calDac[2], 0xab);
    EXPECT_FALSE(trim.isChanged());
    // An unchanged value is not written again.
    engine_->voices_.calibration_.voices[7].calDac[2] = 0;
    period();
    EXPECT_EQ(engine_->voices_.calibration_.voices[7].calDac[2], 0);
}

// The trim DAC's writer, turning the trim once more while the engine writes it.
GlobalVirtualDiscreteRange* gTurnedTrim = nullptr;
std::vector<int> gTrimWrites;
int turnWhileWriting(int, int, int value) {
    gTrimWrites.push_back(value);
    if (gTurnedTrim != nullptr && gTrimWrites.size() == 1) gTurnedTrim->setIntValue(0x42);
    return 0;
}

// A turn that lands while the engine writes the previous value reaches the DAC in a later
// period: it is not cleared with the value written before it.
TEST_F(ServiceCycles, ManualTrimTurnedDuringItsWriteIsWrittenNext) {
    engine_->service_.requests_[3].calKind_ = 1;
    engine_->service_.manualCalVoice_.store(3);
    VoiceControlBlock& voice = engine_->voices_.voices_[3];
    const VoiceDacWriter board = voice.dacWriter_;
    voice.dacWriter_ = turnWhileWriting;
    gTrimWrites.clear();
    gTurnedTrim = &panel_->manualCalValue;
    panel_->manualCalValue.setIntValue(0x20);
    enter(VoiceModes::CvCal);
    period();
    gTurnedTrim = nullptr;
    voice.dacWriter_ = board;
    EXPECT_EQ(gTrimWrites, (std::vector<int>{0x20, 0x42}));
    EXPECT_EQ(engine_->voices_.calibration_.voices[3].calDac[1], 0x42);
    EXPECT_FALSE(panel_->manualCalValue.isChanged());
}

// The calibration screens' buttons and the output controls through the CV-calibration cycle,
// pressed and turned on the board: the apply pass does not run in this mode.
class CvCalControls : public ServiceCycles {
  protected:
    void SetUp() override {
        ServiceCycles::SetUp();
        EngineCallbacks& c = engine_->callbacks_;
        auto record = [this](std::string what) { calls_.push_back(std::move(what)); };
        auto flag = [](bool s) { return std::string(s ? " 1" : " 0"); };
        c.anyButtonCallback_ = [this](BaseElement* e) { anyButton_.push_back(e); };
        c.enterButtonCallback_ = [=](bool s) { record("enter" + flag(s)); };
        c.saveButtonCallback_ = [=](bool s) { record("save" + flag(s)); };
        c.copyButtonCallback_ = [=](bool s) { record("copy" + flag(s)); };
        c.moreButtonCallback_ = [=](MoreButton m) {
            record("more " + std::to_string(static_cast<int>(m)));
        };
        c.softButton0Callback_ = [=](bool s) { record("soft0" + flag(s)); };
        c.softButton1Callback_ = [=](bool s) { record("soft1" + flag(s)); };
        c.softButton2Callback_ = [=](bool s) { record("soft2" + flag(s)); };
        c.softButton3Callback_ = [=](bool s) { record("soft3" + flag(s)); };
        c.backButtonCallback_ = [=] { record("back"); };
        c.progStepButtonCallback_ = [=](int i, bool s) {
            record("step " + std::to_string(i) + flag(s));
        };
        enter(VoiceModes::CvCal);
    }
    int switchOf(const GlobalPanelToggle& button) const {
        for (const auto& s : panel_->panelLayouts_[0].globalToggleSwitches_)
            if (s.element == &button) return s.number;
        ADD_FAILURE() << "no switch";
        return -1;
    }
    // Presses a button for one period and lets it go; the calls of the press period (its
    // any-button calls left in anyButton_).
    std::vector<std::string> press(const GlobalPanelToggle& button) {
        const int sw = switchOf(button);
        calls_.clear();
        anyButton_.clear();
        board_->setSwitch(sw, true);
        period();
        const std::vector<std::string> calls = calls_;
        const std::vector<BaseElement*> any = anyButton_;
        board_->setSwitch(sw, false);
        period();
        anyButton_ = any;
        return calls;
    }
    // Turns a pot and steps a while for the knob to follow.
    void turn(int pot, int value) {
        board_->setAnalog(pot, value);
        for (int i = 0; i < 60; ++i) period();
    }
    float target(std::size_t slew) const { return engine_->output_.outputSlews_[slew].target_; }
    // The main output's slews as its knob stands now (the pot still settles by small steps).
    void expectMainFromKnob() {
        const float main = panel_->mainOutLevel.displayValue();
        ASSERT_GT(main, 0.5f);
        EXPECT_EQ(target(3), apply_steps::outputGain(main));
        EXPECT_EQ(target(4), main);
    }

    std::vector<std::string> calls_;
    std::vector<BaseElement*> anyButton_;
};

using Calls = std::vector<std::string>;

TEST_F(CvCalControls, ButtonsReachTheirCallbacksWithAnyButtonFirst) {
    PanelState& p = *panel_;
    struct Case {
        const GlobalPanelToggle* button;
        Calls calls;
    };
    const Case cases[] = {
        {&p.enterButton, {"enter 1"}},    {&p.menuButton, {"more 21"}},
        {&p.saveButton, {"save 1"}},      {&p.soft0Button, {"soft0 1"}},
        {&p.soft1Button, {"soft1 1"}},    {&p.soft2Button, {"soft2 1"}},
        {&p.soft3Button, {"soft3 1"}},    {&p.backButton, {"back"}},
        {&p.stepButton[0], {"step 0 1"}}, {&p.stepButton[15], {"step 15 1"}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(press(*c.button), c.calls) << c.calls[0];
        ASSERT_EQ(anyButton_.size(), 1u) << c.calls[0];
        EXPECT_EQ(anyButton_[0], c.button) << c.calls[0];
    }
    // The other controls keep their changed flags for the apply pass of normal play.
    EXPECT_EQ(press(p.copyButton), Calls{});
    EXPECT_TRUE(p.copyButton.isChanged());
    engine_->setVoiceMode(VoiceModes::Normal);
    calls_.clear();
    for (int i = 0; i < 4; ++i) period();
    EXPECT_EQ(calls_, Calls{"copy 0"});
}

// While a calibration pass runs, the soft buttons reach the screen shown; the other buttons
// wait for a mode that takes them.
TEST_F(CvCalControls, SoftButtonsReachTheirCallbacksInTheAutomaticCycle) {
    PanelState& p = *panel_;
    engine_->setVoiceMode(VoiceModes::AutoCal);
    period();  // the switch's resynchronisation
    period();
    const std::pair<const GlobalPanelToggle*, const char*> soft[] = {
        {&p.soft0Button, "soft0 1"},
        {&p.soft1Button, "soft1 1"},
        {&p.soft2Button, "soft2 1"},
        {&p.soft3Button, "soft3 1"},
    };
    for (const auto& [button, call] : soft) {
        EXPECT_EQ(press(*button), Calls{call}) << call;
        ASSERT_EQ(anyButton_.size(), 1u) << call;
        EXPECT_EQ(anyButton_[0], button) << call;
        EXPECT_FALSE(button->isChanged()) << "the release went out too";
    }
    EXPECT_EQ(press(p.backButton), Calls{});
    EXPECT_TRUE(p.backButton.isChanged());
}

TEST_F(CvCalControls, OutputKnobsAndMuteSetTheOutputSlews) {
    constexpr int LOW_CUT_POT = 55;
    constexpr int MAIN_POT = 59;
    constexpr int HEADPHONE_POT = 60;
    PanelState& p = *panel_;
    turn(MAIN_POT, 12000);
    expectMainFromKnob();  // not silenced by this mode
    turn(HEADPHONE_POT, 4000);
    const float phones = p.headphoneLevel.displayValue();
    ASSERT_GT(phones, 0.1f);
    EXPECT_EQ(target(5), apply_steps::outputGain(phones));
    EXPECT_EQ(target(6), phones);
    turn(LOW_CUT_POT, 15000);
    const float cut = p.outputLowCut.displayValue();
    ASSERT_GT(cut, 0.8f);
    EXPECT_EQ(target(1), cut);
    EXPECT_EQ(engine_->outputLowCut_.load(), cut);
    EXPECT_EQ(target(2), 1.0f);  // dry path only
    EXPECT_EQ(target(7), 0.0f);

    press(p.outputMute);
    EXPECT_EQ(target(3), 0.0f);
    EXPECT_EQ(target(4), 0.0f);
    EXPECT_GT(target(5), 0.0f);  // the headphones are not muted
    press(p.outputMute);
    expectMainFromKnob();
}

}  // namespace
