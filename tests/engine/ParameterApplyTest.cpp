// The parameter-apply pass on the real engine object: element values in, timbre settings,
// voice frame words and delay settings out.
#include <cmath>
#include <functional>
#include <random>
#include <vector>

#include "engine/ApplyHelpers.h"
#include "engine/ApplySteps.h"
#include "engine/ModMapPool.h"
#include "engine/UserWaves.h"
#include "engine/VoiceFrame.h"
#include "tests/engine/EngineFixture.h"
#include "tests/support/RealTimeScope.h"

namespace {

class ApplyTest : public EngineTest {
  protected:
    void pass() { engine_->applyChangedParameters(); }
    // As the bring-up: every element announced, one pass.
    void bringUp() {
        for (PerTimbreElement* e : panel_->perTimbreElements_) e->markBothChanged();
        pass();
    }
    TimbreSettings& settings(int t) { return engine_->voices_.group(t).settings_; }
    TimbreVoiceGroup& group(int t) { return engine_->voices_.group(t); }
    BaseKnob& knob(std::string_view key) {
        for (const TimbreKnobRow& r : TIMBRE_KNOBS)
            if (r.key == key) return r.element(*panel_);
        ADD_FAILURE() << key;
        return TIMBRE_KNOBS[0].element(*panel_);
    }
    int buttonCalls_ = 0;
    BaseElement* lastButton_ = nullptr;
    void countButtons() {
        engine_->callbacks_.anyButtonCallback_ = [this](BaseElement* e) {
            ++buttonCalls_;
            lastButton_ = e;
        };
    }
};

// Every knob row: a value set for one timbre reaches that timbre's field exactly, the other
// timbre's field stays, and both flags end cleared.
TEST_F(ApplyTest, EveryPerTimbreKnobStoresItsDisplayValueInItsTimbreOnly) {
    // High limits at the top, so that no low limit set below is pushed down by its partner.
    for (VirtualKnob* high :
         {&panel_->lfo1RateHighLimit, &panel_->lfo2RateHighLimit, &panel_->pitchLfoRateHighLimit})
        high->setUnitValue(TIMBRE_BOTH, 1000.0f);
    bringUp();
    for (const TimbreKnobRow& row : TIMBRE_KNOBS) {
        BaseKnob& k = row.element(*panel_);
        const float units = 0.25f * k.range_.min + 0.75f * k.range_.max;
        const float before = settings(0).*row.target;
        k.setUnitValue(TIMBRE_B, units);
        pass();
        EXPECT_FLOAT_EQ(settings(1).*row.target, k.timbreDisplayValue(TIMBRE_B)) << row.key;
        EXPECT_NEAR(settings(1).*row.target, units, 1e-3f * (1.0f + std::fabs(units))) << row.key;
        EXPECT_EQ(settings(0).*row.target, before) << row.key;
        EXPECT_EQ(k.changedTimbres(), TIMBRE_NONE) << row.key;
    }
}

TEST_F(ApplyTest, KnobConversionsBeyondAPlainStore) {
    bringUp();
    // Glide time from the glide table: knob 0, 0.5 (index 499) and 1 (index 999).
    struct GlideCase {
        float knob, time;
    };
    for (const GlideCase c : {GlideCase{0.0f, 0.0f}, {0.5f, 0.994f}, {1.0f, 9.982f}}) {
        panel_->glide.setUnitValue(TIMBRE_A, c.knob);
        pass();
        EXPECT_NEAR(settings(0).glideTime_, c.time, 1e-3f) << c.knob;
    }
    // Oscillator 2 pitch: times 13/7 only while synchronised.
    panel_->oscillator2Pitch.setUnitValue(TIMBRE_A, 7.0f);
    pass();
    EXPECT_NEAR(settings(0).oscillator2PitchEffective_, 7.0f, 1e-4f);
    panel_->oscillatorsSync.setTimbreState(TIMBRE_A, 1);
    pass();
    EXPECT_NEAR(settings(0).oscillator2PitchEffective_, 13.0f, 1e-4f);
    // Pitch LFO shape: the field keeps the value, the timbre LFO a value limited to 0..1.
    panel_->pitchLfoWaveshape.setUnitValue(TIMBRE_A, 0.9f);
    panel_->pitchLfoWaveshape.offsetA_ = 0.3f;
    panel_->pitchLfoWaveshape.markChanged(TIMBRE_A);
    pass();
    EXPECT_NEAR(settings(0).pitchLfoWaveshape_, 1.2f, 1e-4f);
    EXPECT_EQ(group(0).pitchLfo_.shape_, 1.0f);
    // FM amount switches both FM bytes on.
    panel_->oscillatorsFmAmount.setUnitValue(TIMBRE_B, 0.4f);
    pass();
    EXPECT_EQ(settings(1).fmSwitch1_, 1);
    EXPECT_EQ(settings(1).fmSwitch2_, 1);
    // A rate limit of timbre B recomputes B's rate in hertz only.
    const float rateA = group(0).lfo1RateHz_;
    panel_->lfo1Rate.setUnitValue(TIMBRE_BOTH, 1.0f);
    pass();
    const float rateB = group(1).lfo1RateHz_;
    panel_->lfo1RateHighLimit.setUnitValue(TIMBRE_B, 500.0f);
    pass();
    EXPECT_EQ(group(1).lfo1RateHz_, group(1).lfo1RateHz());
    EXPECT_NE(group(1).lfo1RateHz_, rateB);
    EXPECT_NE(group(0).lfo1RateHz_, rateA);  // the rate knob moved both
    EXPECT_EQ(group(0).lfo1RateHz_, group(0).lfo1RateHz());
}

TEST_F(ApplyTest, EachInputOfAnLfoRateRecomputesItAloneWithTheWholePassSeen) {
    bringUp();
    struct Case {
        const char* name;
        PerTimbreElement& input;  // flagged for timbre A only
        float TimbreVoiceGroup::*rate;
        float (TimbreVoiceGroup::*expected)() const;
    };
    PanelState& p = *panel_;
    using G = TimbreVoiceGroup;
    const Case cases[] = {
        {"lfo1Rate", p.lfo1Rate, &G::lfo1RateHz_, &G::lfo1RateHz},
        {"lfo1RateLowLimit", p.lfo1RateLowLimit, &G::lfo1RateHz_, &G::lfo1RateHz},
        {"lfo1RateHighLimit", p.lfo1RateHighLimit, &G::lfo1RateHz_, &G::lfo1RateHz},
        {"lfo1Sync", p.lfo1Sync, &G::lfo1RateHz_, &G::lfo1RateHz},
        {"lfo1SyncType", p.lfo1SyncType, &G::lfo1RateHz_, &G::lfo1RateHz},
        {"lfo2Rate", p.lfo2Rate, &G::lfo2RateHz_, &G::lfo2RateHz},
        {"lfo2RateLowLimit", p.lfo2RateLowLimit, &G::lfo2RateHz_, &G::lfo2RateHz},
        {"lfo2RateHighLimit", p.lfo2RateHighLimit, &G::lfo2RateHz_, &G::lfo2RateHz},
        {"lfo2Sync", p.lfo2Sync, &G::lfo2RateHz_, &G::lfo2RateHz},
        {"lfo2SyncType", p.lfo2SyncType, &G::lfo2RateHz_, &G::lfo2RateHz},
        {"pitchLfoRate", p.pitchLfoRate, &G::pitchLfoRateHz_, &G::pitchLfoRateHz},
        {"pitchLfoRateLowLimit", p.pitchLfoRateLowLimit, &G::pitchLfoRateHz_, &G::pitchLfoRateHz},
        {"pitchLfoRateHighLimit", p.pitchLfoRateHighLimit, &G::pitchLfoRateHz_, &G::pitchLfoRateHz},
        {"pitchLfoSync", p.pitchLfoSync, &G::pitchLfoRateHz_, &G::pitchLfoRateHz},
        {"pitchLfoSyncType", p.pitchLfoSyncType, &G::pitchLfoRateHz_, &G::pitchLfoRateHz},
    };
    const auto poison = [&] {
        for (int t = 0; t < 2; ++t)
            for (float G::*r : {&G::lfo1RateHz_, &G::lfo2RateHz_, &G::pitchLfoRateHz_})
                group(t).*r = -1.0f;
    };
    for (const Case& c : cases) {
        poison();
        c.input.markChanged(TIMBRE_A);
        pass();
        EXPECT_EQ(group(0).*c.rate, (group(0).*c.expected)()) << c.name;
        // The other rates and timbre B's are left as they were.
        int untouched = 0;
        for (int t = 0; t < 2; ++t)
            for (float G::*r : {&G::lfo1RateHz_, &G::lfo2RateHz_, &G::pitchLfoRateHz_})
                untouched += group(t).*r == -1.0f ? 1 : 0;
        EXPECT_EQ(untouched, 5) << c.name;
    }
    // The tempo recomputes all three in both timbres, after the rate knobs of the same pass.
    poison();
    panel_->internalTempo.changed_.store(1);
    panel_->lfo2Rate.setUnitValue(TIMBRE_BOTH, 0.3f);
    pass();
    for (int t = 0; t < 2; ++t) {
        EXPECT_EQ(group(t).lfo1RateHz_, group(t).lfo1RateHz()) << t;
        EXPECT_EQ(group(t).lfo2RateHz_, group(t).lfo2RateHz()) << t;
        EXPECT_EQ(group(t).pitchLfoRateHz_, group(t).pitchLfoRateHz()) << t;
    }
}

TEST_F(ApplyTest, KnobsUnderQuickAssign) {
    pass();
    // The map page picks a destination: frame K and S knobs apply nothing, frame P knobs apply.
    engine_->quickAssignDestinationMode_ = 1;
    const float cutoff = settings(0).filter1Cutoff_;
    panel_->filter1Cutoff.setUnitValue(TIMBRE_BOTH, 0.9f);
    panel_->oscillator1FmMaxAmount.setUnitValue(TIMBRE_A, 0.9f);
    panel_->macro.setUnitValue(TIMBRE_A, 0.6f);
    pass();
    EXPECT_EQ(settings(0).filter1Cutoff_, cutoff);
    EXPECT_NE(settings(0).oscillator1FmMaxAmount_, 0.9f);
    EXPECT_NEAR(settings(0).macro_, 0.6f, 1e-5f);
    EXPECT_EQ(panel_->filter1Cutoff.changedTimbres(), TIMBRE_NONE);
    pass();  // consumed: a later pass does not apply it either
    EXPECT_EQ(settings(0).filter1Cutoff_, cutoff);
    engine_->quickAssignDestinationMode_ = 0;

    // A slot waits on timbre A with linked cutoffs: a panel turn goes to the slot as the
    // linked cutoff, timbre B's value is applied.
    ModMapSlotTable& slots = *group(0).modMapSlots_;
    slots.quickAssignSlot_.store(2);
    panel_->filtersLinkCutoffs.setTimbreState(TIMBRE_A, 1);
    pass();
    panel_->filter2Cutoff.changeOrigin_ = ORIGIN_PANEL;
    panel_->filter2Cutoff.setUnitValue(TIMBRE_BOTH, 0.7f);
    const float cutoffA = settings(0).filter2Cutoff_;
    pass();
    EXPECT_EQ(settings(0).filter2Cutoff_, cutoffA);
    EXPECT_EQ(panel_->modMapDest[2].index(TIMBRE_A),
              static_cast<int>(ModMapDest::FilterLinkedCutoff));
    EXPECT_NEAR(settings(1).filter2Cutoff_, 0.7f, 1e-5f);

    // The same knob moved by a MIDI controller reaches the engine while the slot waits.
    slots.quickAssignSlot_.store(3);
    panel_->filter1Resonance.setUnitValue(TIMBRE_A, 0.3f);
    panel_->filter1Resonance.changeOrigin_ = ORIGIN_MIDI;
    pass();
    EXPECT_NEAR(settings(0).filter1Resonance_, 0.3f, 1e-5f);
    EXPECT_EQ(panel_->modMapDest[3].index(TIMBRE_A), 0);
}

TEST_F(ApplyTest, KnobValueThatIsNotANumberKeepsTheLastGoodSetting) {
    panel_->filter1Cutoff.setUnitValue(TIMBRE_A, 0.4f);
    pass();
    panel_->filter1Cutoff.valueA_ = std::nanf("");
    panel_->filter1Cutoff.markChanged(TIMBRE_A);
    pass();
    EXPECT_NEAR(settings(0).filter1Cutoff_, 0.4f, 1e-5f);
    EXPECT_EQ(panel_->filter1Cutoff.changedTimbres(), TIMBRE_NONE);
}

TEST_F(ApplyTest, SelectorConversions) {
    countButtons();
    bringUp();
    buttonCalls_ = 0;
    struct Case {
        BaseIncDec* element;
        int index;
        float TimbreSettings::*field;
        float expected;
    };
    const std::vector<Case> cases = {
        {&panel_->oscillator1Octave, 0, &TimbreSettings::oscillator1Octave_, -12.0f},
        {&panel_->oscillator1Octave, 1, &TimbreSettings::oscillator1Octave_, 0.0f},
        {&panel_->oscillator2Octave, 3, &TimbreSettings::oscillator2Octave_, 24.0f},
        {&panel_->filter1KbTrack, 1, &TimbreSettings::filter1KbTrack_, 0.5f},
        {&panel_->filter2KbTrack, 2, &TimbreSettings::filter2KbTrack_, 1.0f},
        {&panel_->pitchWheelRange, 12, &TimbreSettings::pitchWheelRange_, 12.0f},
    };
    for (const Case& c : cases) {
        c.element->setIndex(TIMBRE_A, c.index);
        c.element->markChanged(TIMBRE_A);
        pass();
        EXPECT_EQ(settings(0).*c.field, c.expected) << c.element->displayName() << c.index;
    }
    // LFO waveform codes, into the field and the timbre LFO alike.
    for (const auto& [index, code] : {std::pair{0, 0}, {1, 1}, {2, 4}, {3, 6}, {4, 8}}) {
        panel_->lfo2Waveshape.setIndex(TIMBRE_B, index);
        pass();
        EXPECT_EQ(settings(1).lfo2Waveshape_, code);
        EXPECT_EQ(group(1).lfo2_.waveform_, code);
    }
    // The wave switches of the modulation oscillator keep the bytes a position leaves alone.
    auto& wave = panel_->modulationOscillatorWaveshape;
    using Bytes = std::array<std::uint8_t, 4>;
    wave.setIndex(TIMBRE_A, 1);  // ramp
    pass();
    EXPECT_EQ(settings(0).modOscWaveSwitches_, (Bytes{1, 0, 0, 1}));
    wave.setIndex(TIMBRE_A, 0);  // sine
    pass();
    EXPECT_EQ(settings(0).modOscWaveSwitches_, (Bytes{1, 1, 0, 1}));
    wave.setIndex(TIMBRE_A, 3);  // square
    pass();
    wave.setIndex(TIMBRE_A, 0);
    pass();
    EXPECT_EQ(settings(0).modOscWaveSwitches_, (Bytes{0, 1, 1, 1}));
    // Filter routing: stereo.
    panel_->filtersOrder.setIndex(TIMBRE_A, 1);
    pass();
    EXPECT_EQ(settings(0).filtersOrder_, 0);
    EXPECT_EQ(settings(0).filtersOrderSwitch2_, 1);
    // User wave: the LFO plays the chosen table.
    panel_->lfo1UserWaveform.setIndex(TIMBRE_A, 10);
    pass();
    EXPECT_EQ(group(0).lfo1_.userWave_, USER_WAVES[10].data());
    // A sync type recomputes the rate even with sync off.
    group(0).lfo1RateHz_ = -1.0f;
    panel_->lfo1SyncType.setIndex(TIMBRE_A, 2);
    pass();
    EXPECT_EQ(settings(0).lfo1SyncType_, 2);
    EXPECT_EQ(group(0).lfo1RateHz_, group(0).lfo1RateHz());
    // Only timbre B changed: one callback, group A untouched.
    buttonCalls_ = 0;
    panel_->glideType.setIndex(TIMBRE_B, 2);
    pass();
    EXPECT_EQ(buttonCalls_, 1);
    EXPECT_EQ(lastButton_, &panel_->glideType);
    EXPECT_EQ(settings(1).glideType_, 2);
    EXPECT_EQ(settings(0).glideType_, 0);
}

TEST_F(ApplyTest, SelectorIndexBeyondItsListIsLimitedToTheList) {
    pass();
    panel_->oscillator1Octave.indexA_ = 200;  // a stray write
    panel_->oscillator1Octave.markChanged(TIMBRE_A);
    panel_->lfo1Waveshape.indexA_ = 255;
    panel_->lfo1Waveshape.markChanged(TIMBRE_A);
    pass();
    EXPECT_EQ(settings(0).oscillator1Octave_, 24.0f);
    EXPECT_EQ(settings(0).lfo1Waveshape_, 8);
}

TEST_F(ApplyTest, SwitchRules) {
    countButtons();
    bringUp();
    // Inverted and float switches.
    panel_->filter1HighPass.setTimbreState(TIMBRE_A, 1);
    panel_->modulationOscillatorVcaPan.setTimbreState(TIMBRE_A, 1);
    pass();
    EXPECT_EQ(settings(0).filter1HighPass_, 0);
    EXPECT_EQ(settings(0).modulationOscillatorVcaPan_, 1);
    EXPECT_EQ(settings(0).modulationOscillatorVcaPanGain_, 1.0f);
    panel_->filter1HighPass.setTimbreState(TIMBRE_A, 0);
    pass();
    EXPECT_EQ(settings(0).filter1HighPass_, 1);

    // Oscillator sync: mode 3 with unison, 1 without, 0 off.
    for (const auto& [unison, sync, mode] : {std::tuple{1, 1, 3}, {0, 1, 1}, {0, 0, 0}}) {
        panel_->voiceControlUnison.setTimbreState(TIMBRE_B, static_cast<unsigned>(unison));
        pass();
        panel_->oscillatorsSync.setTimbreState(TIMBRE_B, 1 - static_cast<unsigned>(sync));
        pass();
        panel_->oscillatorsSync.setTimbreState(TIMBRE_B, static_cast<unsigned>(sync));
        pass();
        EXPECT_EQ(settings(1).oscillatorsSyncMode_, mode) << unison << sync;
    }
    EXPECT_EQ(settings(1).oscillator2PitchEffective_, settings(1).oscillator2Pitch_);

    // Back to "GLOBAL" restarts LFO 2 in the timbre's voices and its own, not the other's.
    engine_->setVoiceSplit(4, 4);
    engine_->runOnePeriod(0);  // takes the split
    for (auto& v : engine_->voices_.voices_) v.lfo2_.resetRequest_ = 0;
    panel_->lfo2GlobalPerVoice.setTimbreState(TIMBRE_A, 1);
    pass();
    EXPECT_EQ(engine_->voices_.voices_[0].lfo2_.resetRequest_, 0);
    panel_->lfo2GlobalPerVoice.setTimbreState(TIMBRE_A, 0);
    pass();
    for (int v = 0; v < 8; ++v)
        EXPECT_EQ(engine_->voices_.voices_[static_cast<std::size_t>(v)].lfo2_.resetRequest_,
                  v < 4 ? 1 : 0)
            << v;
    EXPECT_EQ(group(0).lfo2_.resetRequest_, 1);
    EXPECT_EQ(group(1).lfo2_.resetRequest_, 0);

    // Keyboard reset while the LFO is global restarts it even when switched off.
    group(1).lfo1_.resetRequest_ = 0;
    panel_->lfo1KbReset.setTimbreState(TIMBRE_B, 0);
    panel_->lfo1KbReset.markChanged(TIMBRE_B);
    pass();
    EXPECT_EQ(group(1).lfo1_.resetRequest_, 1);

    // Envelope mode: the field and the timbre LFO's one-shot flag.
    panel_->pitchLfoEnvelope.setTimbreState(TIMBRE_A, 1);
    pass();
    EXPECT_EQ(settings(0).pitchLfoEnvelope_, 1);
    EXPECT_EQ(group(0).pitchLfo_.oneShot_, 1);

    // One callback per changed switch, with the element, before the write.
    buttonCalls_ = 0;
    const std::uint8_t old = settings(0).vcaLfoPhaseSpread_;
    engine_->callbacks_.anyButtonCallback_ = [this, old](BaseElement* e) {
        ++buttonCalls_;
        EXPECT_EQ(e, &panel_->vcaLfoPhaseSpread);
        EXPECT_EQ(settings(0).vcaLfoPhaseSpread_, old);
    };
    panel_->vcaLfoPhaseSpread.setTimbreState(TIMBRE_A, 1u - old);
    pass();
    EXPECT_EQ(buttonCalls_, 1);
    EXPECT_EQ(settings(0).vcaLfoPhaseSpread_, 1 - old);
    pass();
    EXPECT_EQ(buttonCalls_, 1);  // unchanged elements call nothing
}

TEST_F(ApplyTest, Couplings) {
    pass();
    // Amplifier: offset 0.3 makes the amount 0.7; both together: the offset decides.
    panel_->vcaOffset.setUnitValue(TIMBRE_A, 0.3f);
    pass();
    EXPECT_NEAR(settings(0).vcaEnvelopeAmount_, 0.7f, 1e-6f);
    EXPECT_NEAR(settings(0).vcaOffset_, 0.3f, 1e-6f);
    panel_->vcaOffset.setUnitValue(TIMBRE_A, 0.6f);
    panel_->vcaEnvelopeAmount.setUnitValue(TIMBRE_A, 0.9f);
    pass();
    EXPECT_NEAR(settings(0).vcaEnvelopeAmount_ + settings(0).vcaOffset_, 1.0f, 1e-6f);
    EXPECT_NEAR(settings(0).vcaOffset_, 0.6f, 1e-6f);

    // Voice counts.
    auto& a = panel_->voiceControlTimbreACount;
    auto& b = panel_->voiceControlTimbreBCount;
    struct CountCase {
        int a0, b0, setA, setB, a1, b1;
    };
    for (const CountCase c : {CountCase{8, 0, -1, 3, 5, 3},
                              {2, 6, 3, -1, 3, 5},
                              {8, 0, 5, 3, 5, 3},
                              {4, 4, 8, 8, 0, 8}}) {
        a.setIntValue(c.a0);
        b.setIntValue(c.b0);
        a.clearChanged();
        b.clearChanged();
        if (c.setA >= 0) a.setIntValue(c.setA);
        if (c.setB >= 0) b.setIntValue(c.setB);
        ApplyContext context{*engine_};
        apply_steps::coupleVoiceCounts(context);
        EXPECT_EQ(a.value_, c.a1) << c.a0 << c.b0 << c.setA << c.setB;
        EXPECT_EQ(b.value_, c.b1);
        EXPECT_LE(a.value_ + b.value_, 8);
    }

    // Leapfrog: the forward step stays above the backward step and never passes 8.
    auto& fw = panel_->arpPatternLeapfrogFw;
    auto& bw = panel_->arpPatternLeapfrogBw;
    struct FrogCase {
        int fw0, bw0, setFw, setBw, fw1, bw1;
    };
    for (const FrogCase c : {FrogCase{1, 0, 3, 3, 4, 3},
                             {3, 0, -1, 5, 3, 2},
                             {3, 0, -1, 2, 3, 2},
                             {1, 0, 8, 8, 8, 7}}) {
        fw.setIntValue(c.fw0);
        bw.setIntValue(c.bw0);
        fw.clearChanged();
        bw.clearChanged();
        if (c.setFw >= 0) fw.setIntValue(c.setFw);
        if (c.setBw >= 0) bw.setIntValue(c.setBw);
        ApplyContext context{*engine_};
        apply_steps::coupleLeapfrogSteps(context);
        EXPECT_EQ(fw.value_, c.fw1) << c.setFw << " " << c.setBw;
        EXPECT_EQ(bw.value_, c.bw1);
        EXPECT_LE(fw.value_, 8);
    }

    // Rate limits keep 5 apart; timbre B only when its flag is set.
    auto& low = panel_->lfo1RateLowLimit;
    auto& high = panel_->lfo1RateHighLimit;
    low.setUnitValue(TIMBRE_BOTH, 5.0f);
    high.setUnitValue(TIMBRE_BOTH, 100.0f);
    pass();
    high.setUnitValue(TIMBRE_A, 8.0f);
    pass();
    EXPECT_NEAR(high.timbreDisplayValue(TIMBRE_A), 10.0f, 1e-3f);
    EXPECT_NEAR(settings(0).lfo1RateHighLimit_, 10.0f, 1e-3f);  // applied in the same pass
    EXPECT_NEAR(high.timbreDisplayValue(TIMBRE_B), 100.0f, 1e-3f);
    low.setUnitValue(TIMBRE_A, 7.0f);
    pass();
    EXPECT_NEAR(low.timbreDisplayValue(TIMBRE_A), 5.0f, 1e-3f);
    auto& gLow = panel_->gLfo2RateLowLimit;
    auto& gHigh = panel_->gLfo2RateHighLimit;
    gLow.setUnitValue(20.0f);
    gHigh.setUnitValue(22.0f);
    ApplyContext context{*engine_};
    apply_steps::separateGLfo2RateLow(context);
    apply_steps::separateGLfo2RateHigh(context);
    EXPECT_NEAR(gHigh.displayValue() - gLow.displayValue(), 5.0f, 1e-3f);
}

TEST_F(ApplyTest, DelayDerivationsWithTheirFigures) {
    DelayInputs in;
    in.colorSetting_ = 0.25f;
    in.diffusionMode_ = 1;
    in.multiTapMode_ = 0;
    DelayCharacter c = deriveDelayCharacter(in);
    EXPECT_FLOAT_EQ(c.diffusionAmount, 0.5f);
    EXPECT_FLOAT_EQ(c.diffusionModAmount, 0.5f);
    EXPECT_FLOAT_EQ(c.multiTapAmount, 0.5f);
    in.diffusionMode_ = 2;
    in.filterMode_ = 2;
    in.multiTapMode_ = 1;
    c = deriveDelayCharacter(in);
    EXPECT_FLOAT_EQ(c.diffusionModAmount, -0.5f);
    EXPECT_FLOAT_EQ(c.filterAmount, 0.75f);
    EXPECT_FLOAT_EQ(c.multiTapAmount, 0.25f);
    in.diffusionMode_ = in.filterMode_ = in.multiTapMode_ = 7;
    c = deriveDelayCharacter(in);
    EXPECT_EQ(c.diffusionAmount + c.diffusionModAmount + c.filterAmount + c.multiTapAmount, 0.0f);

    // Free and linked times.
    in.linkOn_ = 1;
    in.timeRightSetting_ = 1.0f;
    in.timeLeftSetting_ = 2.0f;
    DelayTimes t = deriveDelayTimes(in);
    EXPECT_FLOAT_EQ(t.left, 1.5f);
    EXPECT_FLOAT_EQ(t.right, 1.0f);
    // Straight notes at 120 bpm: a whole note lasts 2 s.
    in.linkOn_ = 0;
    in.syncOn_ = 1;
    in.syncType_ = 1;
    struct SyncCase {
        int type;
        float knob, seconds;
    };
    for (const SyncCase s : {SyncCase{1, 2.0f, 2.0f},
                             {1, 1.0f, 0.25f},
                             {1, 0.0f, 0.03125f},
                             {0, 2.0f, 3.0f},
                             {0, 0.0f, 2.0f / 96},
                             {2, 2.0f, 8.0f / 3},
                             {2, 0.0f, 2.0f / 96},
                             {3, 0.0f, 6.0f / 128},
                             {4, 0.7f, 2.0f}}) {
        in.syncType_ = s.type;
        in.timeLeftSetting_ = in.timeRightSetting_ = s.knob;
        t = deriveDelayTimes(in);
        EXPECT_FLOAT_EQ(t.left, s.seconds) << s.type << " " << s.knob;
        EXPECT_FLOAT_EQ(t.right, s.seconds);
    }
    EXPECT_FLOAT_EQ(delayLedRate(0.03125f), 1.0f / 0.034f);
    EXPECT_FLOAT_EQ(delayLedRate(0.5f), 2.0f);

    // Through the engine: the LED rates follow; a setting that is not a number keeps the time.
    engine_->delayInputs_ = DelayInputs{};
    engine_->delayInputs_.timeLeftSetting_ = 0.5f;
    engine_->delayInputs_.timeRightSetting_ = 0.01f;
    engine_->updateDelayTimes();
    EXPECT_FLOAT_EQ(engine_->delayTimeLeft_, 0.5f);
    EXPECT_FLOAT_EQ(rates_->delayLeftRate, 2.0f);
    EXPECT_FLOAT_EQ(rates_->delayRightRate, 1.0f / 0.034f);
    engine_->delayInputs_.timeLeftSetting_ = std::nanf("");
    engine_->delayInputs_.syncOn_ = 1;
    engine_->updateDelayTimes();
    EXPECT_FLOAT_EQ(engine_->delayTimeLeft_, 3.0f);  // NaN knob reads as the first note value
    engine_->delayInputs_.syncOn_ = 0;
    engine_->updateDelayTimes();
    EXPECT_FLOAT_EQ(engine_->delayTimeLeft_, 3.0f);
    engine_->delayInputs_.colorSetting_ = std::nanf("");
    engine_->delayInputs_.diffusionMode_ = 1;
    engine_->updateDelayCharacter();
    EXPECT_FALSE(std::isnan(engine_->delayDiffusionAmount_));
}

// A patch of every per-timbre table element for both timbres, drawn at random; the pairs that
// couplings rewrite are drawn consistent, as a stored patch holds them.
struct Patch {
    std::array<std::array<float, 2>, TIMBRE_KNOBS.size()> knobs{};
    std::array<std::array<int, 2>, TIMBRE_SELECTORS.size()> selectors{};
    std::array<std::array<unsigned, 2>, TIMBRE_SWITCHES.size()> switches{};

    Patch(PanelState& p, unsigned seed) {
        std::mt19937 rng(seed);
        std::uniform_real_distribution<float> u(0.0f, 1.0f);
        for (std::size_t r = 0; r < knobs.size(); ++r) {
            BaseKnob& k = TIMBRE_KNOBS[r].element(p);
            for (float& v : knobs[r]) v = k.toDisplay(u(rng));
        }
        for (std::size_t r = 0; r < selectors.size(); ++r)
            for (int& i : selectors[r])
                i = static_cast<int>(rng() % 64u) % TIMBRE_SELECTORS[r].element(p).count_;
        for (auto& s : switches)
            for (unsigned& v : s) v = rng() & 1u;
        for (int t = 0; t < 2; ++t) {
            const auto ti = static_cast<std::size_t>(t);
            knobs[timbreKnobRow("vcaOffset")][ti] =
                1.0f - knobs[timbreKnobRow("vcaEnvelopeAmount")][ti];
            for (std::size_t low :
                 {timbreKnobRow("lfo1RateLowLimit"), timbreKnobRow("lfo2RateLowLimit"),
                  timbreKnobRow("pitchLfoRateLowLimit")}) {
                knobs[low][ti] = 100.0f * u(rng);
                knobs[low + 1][ti] = 200.0f + 800.0f * u(rng);  // the high limit's row
            }
        }
    }

    // Writes every element; with passEach, one pass after each write. Rows go in reverse so
    // that each high limit is written before its low limit, the offset before the amount.
    void load(PanelState& p, const std::function<void()>& passEach) const {
        for (std::size_t r = knobs.size(); r-- > 0;)
            for (int t = 0; t < 2; ++t) {
                TIMBRE_KNOBS[r].element(p).setUnitValue(t, knobs[r][static_cast<std::size_t>(t)]);
                passEach();
            }
        for (std::size_t r = 0; r < selectors.size(); ++r)
            for (int t = 0; t < 2; ++t) {
                BaseIncDec& s = TIMBRE_SELECTORS[r].element(p);
                s.setIndex(t, selectors[r][static_cast<std::size_t>(t)]);
                s.markChanged(t);
                passEach();
            }
        for (std::size_t r = 0; r < switches.size(); ++r)
            for (int t = 0; t < 2; ++t) {
                BaseToggle& s = TIMBRE_SWITCHES[r].element(p);
                s.setTimbreState(t, switches[r][static_cast<std::size_t>(t)]);
                s.markChanged(t);
                passEach();
            }
    }
};

std::vector<float> snapshot(PylonSoundengine& e) {
    std::vector<float> out;
    for (int t = 0; t < 2; ++t) {
        const TimbreVoiceGroup& g = e.voices_.group(t);
        const TimbreSettings& s = g.settings_;
        for (const TimbreKnobRow& r : TIMBRE_KNOBS) out.push_back(s.*r.target);
        for (const TimbreSelectorRow& r : TIMBRE_SELECTORS) {
            if (r.floatTarget) out.push_back(s.*r.floatTarget);
            if (r.intTarget) out.push_back(static_cast<float>(s.*r.intTarget));
            if (r.byteTarget) out.push_back(s.*r.byteTarget);
        }
        for (const TimbreSwitchRow& r : TIMBRE_SWITCHES) {
            if (r.byteTarget) out.push_back(s.*r.byteTarget);
            if (r.floatTarget) out.push_back(s.*r.floatTarget);
            if (r.groupTarget) out.push_back(g.*r.groupTarget);
        }
        for (float f : {s.glideTime_, s.oscillator2PitchEffective_, g.lfo1RateHz_, g.lfo2RateHz_,
                        g.pitchLfoRateHz_, g.pitchLfo_.shape_})
            out.push_back(f);
        for (std::uint8_t b : s.modOscWaveSwitches_) out.push_back(b);
        out.push_back(static_cast<float>(s.oscillatorsSyncMode_));
        out.push_back(s.filtersOrder_);
        out.push_back(s.filtersOrderSwitch2_);
        out.push_back(static_cast<float>(g.lfo1_.waveform_));
        out.push_back(static_cast<float>(g.lfo2_.waveform_));
    }
    return out;
}

// A whole-patch recall applied in one pass gives what applying the elements one at a time gives.
TEST_F(ApplyTest, WholeRecallInOnePassEqualsElementByElement) {
    // Both ways start from the same other patch: some switch bytes keep what came before.
    const Patch other(*panel_, 99);
    other.load(*panel_, [] {});
    pass();
    const Patch patch(*panel_, 17);
    patch.load(*panel_, [] {});
    pass();
    const std::vector<float> together = snapshot(*engine_);

    // Elsewhere first, then the same patch one element a pass.
    other.load(*panel_, [] {});
    pass();
    ASSERT_NE(snapshot(*engine_), together);
    patch.load(*panel_, [this] { pass(); });
    const std::vector<float> single = snapshot(*engine_);
    ASSERT_EQ(single.size(), together.size());
    for (std::size_t i = 0; i < single.size(); ++i) EXPECT_FLOAT_EQ(single[i], together[i]) << i;
}

TEST_F(ApplyTest, PassWithEveryFlagRaisedAllocatesNothing) {
    pass();
    Patch(*panel_, 5).load(*panel_, [] {});
    for (PerTimbreElement* e : panel_->perTimbreElements_) e->markBothChanged();
    for (GlobalElement* e : panel_->globalElements_) e->changed_.store(1);
    testsupport::RealTimeScope scope;
    pass();
    EXPECT_TRUE(scope.clean()) << scope.describe();
}

// Element in, frame word out: a knob, a selector and a switch through the running engine.
TEST_F(ApplyTest, HandlersReachTheVoiceFrameWords) {
    playableTimbres();
    start();
    holdKeys(30, 1);
    auto word = [this](int w) { return board_->voiceWord(23, 0, w); };
    auto settle = [this] {
        for (int i = 0; i < 3; ++i) period();
    };
    panel_->filter1Resonance.setUnitValue(TIMBRE_A, 0.1f);
    settle();
    const std::uint16_t lowRes = word(VoiceWord::FILTER1_RESONANCE);
    panel_->filter1Resonance.setUnitValue(TIMBRE_A, 0.9f);
    settle();
    EXPECT_LT(word(VoiceWord::FILTER1_RESONANCE), lowRes);  // more resonance, lower word

    // The high-pass switch scales the resonance down while it is on (the field inverted).
    panel_->filter1HighPass.setTimbreState(TIMBRE_A, 1);
    panel_->filter1HighPass.markChanged(TIMBRE_A);
    settle();
    const std::uint16_t highPassOn = word(VoiceWord::FILTER1_RESONANCE);
    panel_->filter1HighPass.setTimbreState(TIMBRE_A, 0);
    settle();
    EXPECT_LT(word(VoiceWord::FILTER1_RESONANCE), highPassOn);

    // The clipping range selector: "high" opens the clipping attenuator fully.
    panel_->mixerClippingRange.setIndex(TIMBRE_A, 0);
    panel_->mixerClippingRange.markChanged(TIMBRE_A);
    settle();
    EXPECT_NE(word(VoiceWord::MIXER_CLIPPING), 0);
    panel_->mixerClippingRange.setIndex(TIMBRE_A, 1);
    settle();
    EXPECT_EQ(word(VoiceWord::MIXER_CLIPPING), 0);
}

}  // namespace

namespace {

TEST_F(ApplyTest, ModMapAmountLimits) {
    auto& depth = panel_->modMapFunctionDepth[4];
    auto& amount = panel_->modMapControllerAmount[4];
    struct Case {
        float depth, amount;
        bool limitDepth;
        float depthOut, amountOut;
    };
    for (const Case c : {Case{0.8f, 0.5f, false, 0.8f, 0.2f},
                         {-0.8f, -0.5f, false, -0.8f, -0.2f},
                         {0.5f, 0.5f, false, 0.5f, 0.5f},
                         {0.7f, 0.6f, true, 0.4f, 0.6f}}) {
        depth.setUnitValue(TIMBRE_B, c.depth);
        amount.setUnitValue(TIMBRE_B, c.amount);
        if (c.limitDepth)
            apply_helpers::limitPair(depth, amount, TIMBRE_B);
        else
            apply_helpers::limitPair(amount, depth, TIMBRE_B);
        EXPECT_NEAR(depth.timbreDisplayValue(TIMBRE_B), c.depthOut, 1e-4f) << c.depth << c.amount;
        EXPECT_NEAR(amount.timbreDisplayValue(TIMBRE_B), c.amountOut, 1e-4f);
    }
}

TEST_F(ApplyTest, SharedPotDrivesTheGlobalOrThePerTimbreTarget) {
    auto& pot = panel_->lfo1RatePot;
    pot.changeOrigin_ = ORIGIN_MIDI;
    engine_->sharedPotsGlobal_ = 1;
    const float perTimbreBefore = panel_->lfo1Rate.valueA_;
    apply_helpers::applySharedPot(*engine_, pot, panel_->gLfo1Rate, panel_->lfo1Rate, 0.6f, 0.55f);
    EXPECT_FLOAT_EQ(panel_->gLfo1Rate.value_, 0.6f);
    EXPECT_FLOAT_EQ(panel_->gLfo1Rate.panelPosition_, 0.55f);
    EXPECT_TRUE(panel_->gLfo1Rate.isChanged());
    EXPECT_EQ(panel_->gLfo1Rate.changeOrigin_, ORIGIN_MIDI);
    EXPECT_EQ(panel_->lfo1Rate.valueA_, perTimbreBefore);

    engine_->sharedPotsGlobal_ = 0;
    processor_->editTimbre_ = TIMBRE_BOTH;
    panel_->lfo1Rate.clearChanged(TIMBRE_A);
    panel_->lfo1Rate.clearChanged(TIMBRE_B);
    apply_helpers::applySharedPot(*engine_, pot, panel_->gLfo1Rate, panel_->lfo1Rate, 0.3f, 0.35f);
    EXPECT_FLOAT_EQ(panel_->lfo1Rate.valueA_, 0.3f);
    EXPECT_FLOAT_EQ(panel_->lfo1Rate.valueB_, 0.3f);
    EXPECT_FLOAT_EQ(panel_->lfo1Rate.panelPositionA_, 0.35f);
    EXPECT_FLOAT_EQ(panel_->lfo1Rate.panelPositionB_, 0.35f);
    EXPECT_EQ(panel_->lfo1Rate.changedTimbres(), TIMBRE_BOTH);
    EXPECT_FLOAT_EQ(panel_->gLfo1Rate.value_, 0.6f);
}

}  // namespace
