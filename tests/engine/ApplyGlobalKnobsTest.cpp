// Global knobs, global tune, temperature and aftertouch sensitivity through the real apply pass:
// where each value lands, when quick assign takes a turn instead, and the settings messages.
#include <algorithm>
#include <bit>
#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include "tests/engine/EngineFixture.h"

namespace {

using D = ModMapDest;

// A user-interface datagram as its raw fields: id, value word, kind.
struct UiSent {
    std::int32_t id;
    std::uint32_t value;
    int kind;
    bool operator==(const UiSent&) const = default;
};

class ApplyGlobalKnobsTest : public EngineTest {
  protected:
    void SetUp() override {
        EngineTest::SetUp();
        for (int n = 0; n < MOD_MAP_SLOTS; ++n) panel_->initModMapSlotBoth(n);
        first_ = pass();
    }

    std::vector<UiSent> pass() {
        engine_->applyChangedParameters();
        std::vector<UiSent> out;
        for (const EngineUiMessage& m : take<EngineUiMessage>(uiPipe_)) {
            const std::uint32_t value = static_cast<std::uint32_t>(m.value[0]) |
                                        static_cast<std::uint32_t>(m.value[1]) << 8 |
                                        static_cast<std::uint32_t>(m.value[2]) << 16 |
                                        static_cast<std::uint32_t>(m.value[3]) << 24;
            out.push_back({m.idValue(), value, m.kind});
        }
        return out;
    }

    // Arms quick assign on a slot of timbre A, as the mod-map page does.
    void armQuickAssign(int slot) {
        engine_->modulation_.modMap_.quickAssignTarget_.store(TIMBRE_A);
        engine_->modulation_.modMap_.slotTable(TIMBRE_A).quickAssignSlot_.store(slot);
    }

    std::vector<UiSent> first_;
};

TEST_F(ApplyGlobalKnobsTest, EachKnobReachesItsEngineField) {
    PylonSoundengine& e = *engine_;
    VoiceSection& v = e.voices_;
    struct Case {
        std::string name;
        GlobalBaseKnob* knob;
        float units;
        std::function<float()> field;
    };
    PanelState& p = *panel_;
    const std::vector<Case> cases = {
        {"gLfo1Rate", &p.gLfo1Rate, 0.3f, [&] { return v.globalLfo1_.rate_; }},
        {"gLfo1Amp", &p.gLfo1Amp, 0.6f, [&] { return v.globalLfo1_.amp_; }},
        {"gLfo2Rate", &p.gLfo2Rate, 0.4f, [&] { return v.globalLfo2_.rate_; }},
        {"gLfo2Amp", &p.gLfo2Amp, 0.2f, [&] { return v.globalLfo2_.amp_; }},
        {"gEg1Attack", &p.gEg1Attack, 1.5f, [&] { return v.globalEnv1_.attack_; }},
        {"gEg1Decay", &p.gEg1Decay, 0.7f, [&] { return v.globalEnv1_.decay_; }},
        {"gEg1Sustatin", &p.gEg1Sustatin, 0.25f, [&] { return v.globalEnv1_.sustain_; }},
        {"gEg1Release", &p.gEg1Release, 2.0f, [&] { return v.globalEnv1_.release_; }},
        {"gEg2Attack", &p.gEg2Attack, 0.1f, [&] { return v.globalEnv2_.attack_; }},
        {"gEg2Decay", &p.gEg2Decay, 0.9f, [&] { return v.globalEnv2_.decay_; }},
        {"gEg2Sustatin", &p.gEg2Sustatin, 0.75f, [&] { return v.globalEnv2_.sustain_; }},
        {"gEg2Release", &p.gEg2Release, 3.0f, [&] { return v.globalEnv2_.release_; }},
        {"delayFeedback", &p.delayFeedback, 0.8f, [&] { return e.delayFeedbackAmount_; }},
        {"delayMix", &p.delayMix, 0.35f, [&] { return e.delayMixAmount_; }},
    };
    for (const Case& c : cases) {
        c.knob->setUnitValue(c.units);
        pass();
        EXPECT_FLOAT_EQ(c.field(), c.knob->displayValue()) << c.name;
        EXPECT_NEAR(c.field(), c.units, 1e-3f) << c.name;
        EXPECT_FALSE(c.knob->isChanged()) << c.name;
    }
}

TEST_F(ApplyGlobalKnobsTest, DelayKnobsRecomputeTimesAndCharacter) {
    panel_->delayTimeLeft.setUnitValue(0.5f);
    pass();
    const float left = engine_->delayTimeLeft_;
    EXPECT_EQ(left, deriveDelayTimes(engine_->delayInputs_).left);
    EXPECT_FLOAT_EQ(engine_->delayInputs_.timeLeftSetting_, panel_->delayTimeLeft.displayValue());

    panel_->delayColor.setUnitValue(0.9f);
    pass();
    EXPECT_EQ(engine_->delayFilterAmount_,
              deriveDelayCharacter(engine_->delayInputs_).filterAmount);
    EXPECT_FLOAT_EQ(engine_->delayInputs_.colorSetting_, panel_->delayColor.displayValue());
}

TEST_F(ApplyGlobalKnobsTest, AWaitingSlotTakesTheTurnAsItsDestination) {
    PanelState& p = *panel_;
    engine_->delayInputs_.linkOn_ = 1;
    const float settingBefore = engine_->delayInputs_.timeRightSetting_;
    const float timeBefore = engine_->delayTimeRight_;
    armQuickAssign(3);
    p.delayTimeRight.panelPosition_ = 0.7f;
    p.delayTimeRight.setUnitValue(1.5f);
    pass();
    // Linked times offer the linked destination with the knob's position as the depth; the
    // slot step of the same pass has it in the slot table.
    EXPECT_EQ(p.modMapDest[3].index(TIMBRE_A), modIndex(D::DelayTimeLinked));
    EXPECT_NEAR(p.modMapFunctionDepth[3].getTimbreValue(TIMBRE_A), 0.7f + p.delayTimeRight.offset_,
                1e-4f);
    EXPECT_EQ(engine_->modulation_.modMap_.slotTable(TIMBRE_A).slots_[3].destRow_.load(),
              modIndex(D::DelayTimeLinked));
    EXPECT_EQ(engine_->delayInputs_.timeRightSetting_, settingBefore);
    EXPECT_EQ(engine_->delayTimeRight_, timeBefore);
    EXPECT_FALSE(p.delayTimeRight.isChanged());
}

TEST_F(ApplyGlobalKnobsTest, TurnsNotOfferedAreApplied) {
    PanelState& p = *panel_;
    GlobalPanelKnob& knob = p.delayTimeRight;

    // No slot waits: stored, and the times follow.
    knob.setUnitValue(1.5f);
    pass();
    EXPECT_FLOAT_EQ(engine_->delayInputs_.timeRightSetting_, knob.displayValue());
    EXPECT_EQ(engine_->delayTimeRight_, deriveDelayTimes(engine_->delayInputs_).right);

    // A turn that came from MIDI is applied even while a slot waits.
    armQuickAssign(4);
    p.gLfo2Amp.setUnitValue(0.4f);
    p.gLfo2Amp.changeOrigin_ = ORIGIN_MIDI;
    pass();
    EXPECT_FLOAT_EQ(engine_->voices_.globalLfo2_.amp_, p.gLfo2Amp.displayValue());
    EXPECT_EQ(p.modMapDest[4].index(TIMBRE_A), 0);

    // While the map page picks a destination the turn is dropped: neither applied nor offered.
    engine_->quickAssignDestinationMode_ = 1;
    const float before = engine_->voices_.globalLfo2_.amp_;
    p.gLfo2Amp.setUnitValue(0.9f);
    p.gLfo2Amp.changeOrigin_ = ORIGIN_PANEL;
    pass();
    EXPECT_FALSE(p.gLfo2Amp.isChanged());
    EXPECT_EQ(engine_->voices_.globalLfo2_.amp_, before);
    EXPECT_EQ(p.modMapDest[4].index(TIMBRE_A), 0);
}

TEST_F(ApplyGlobalKnobsTest, GlobalTuneReachesTheVoicesOnlyWhenItChangesAndIsAlwaysReported) {
    // The first pass after start-up reports the default, exactly 0 (a stored tune comes back
    // as it was, not with the value curve's rounding).
    const auto tune0 = std::find_if(first_.begin(), first_.end(),
                                    [](const UiSent& u) { return u.id == 39 && u.kind == 0; });
    ASSERT_NE(tune0, first_.end());
    EXPECT_EQ(tune0->value, 0u);

    GlobalVirtualKnob& tune = panel_->globalTune;
    tune.setUnitValue(1.0f);
    const float semitones = 1.0f;
    EXPECT_EQ(pass(), (std::vector<UiSent>{{39, std::bit_cast<std::uint32_t>(semitones), 0}}));
    for (const VoiceControlBlock& v : engine_->voices_.voices_) EXPECT_EQ(v.globalTune_, semitones);

    // The same value again: the voices are not rewritten, the message still goes out.
    engine_->voices_.voices_[3].globalTune_ = -7.0f;
    tune.setUnitValue(1.0f);
    tune.changed_.store(1);
    EXPECT_EQ(pass().size(), 1u);
    EXPECT_EQ(engine_->voices_.voices_[3].globalTune_, -7.0f);
}

TEST_F(ApplyGlobalKnobsTest, AftertouchSensitivitySwitchesTheSensorsCalibrationRows) {
    GlobalPanelKnob& sensor = panel_->aftertouchOut;
    GlobalVirtualIncDec& sensitivity = panel_->aftertouchSensitivity;
    sensitivity.setIndex(1);
    EXPECT_EQ(pass(), (std::vector<UiSent>{{35, 1, 0}}));
    EXPECT_EQ(sensor.calLow_, 0.59f);
    EXPECT_EQ(sensor.calCentre_, 0.629f);
    EXPECT_EQ(sensor.calHigh_, 0.98f);
    sensitivity.setIndex(0);
    EXPECT_EQ(pass(), (std::vector<UiSent>{{35, 0, 0}}));
    EXPECT_EQ(sensor.calLow_, 0.2f);
    EXPECT_EQ(sensor.calCentre_, 0.278f);
    EXPECT_EQ(sensor.calHigh_, 0.98f);
}

TEST_F(ApplyGlobalKnobsTest, TemperatureRetargetsTheOffsetsOneVoicePerPass) {
    // Two quick-tune points: the reference at 30 degrees and a sharper one at 40.
    TuningData& t = *tuning_;
    t.quickTuneCount = 2;
    t.referenceIndex = 0;
    t.quickTunePoints[0][0] = 30.0f;
    t.quickTunePoints[1][0] = 40.0f;
    for (std::size_t i = 1; i < QUICK_TUNE_VALUES; ++i) {
        t.quickTunePoints[0][i] = 100.0f;
        t.quickTunePoints[1][i] = 110.0f;
    }
    // The sensor's raw value for 35 degrees.
    panel_->temperature.setValue((35.0f / 51.28205f + 0.4f) / 5.0f);
    ASSERT_NEAR(panel_->temperature.reading(), 35.0f, 1e-3f);
    pass();
    // Retargeted after this pass's offset step: nothing written yet.
    EXPECT_EQ((*offsets_)[0][0], 0.0f);
    for (int i = 0; i < ENGINE_VOICES; ++i) pass();
    const float expected = 17.31234f * std::log(100.0f / 105.0f);
    for (const auto& voice : *offsets_)
        for (float offset : voice) EXPECT_NEAR(offset, expected, 1e-3f);
}

}  // namespace
