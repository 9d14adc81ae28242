#include <gtest/gtest.h>

#include <cmath>

#include "dsp/LookupTables.h"
#include "engine/LfoRates.h"
#include "tests/engine/VoiceRig.h"

namespace {

using voicerig::Rig;
constexpr float TWO_PI = Orvo::BaseLFO::TWO_PI;

class TimbreLfos : public ::testing::Test {
  protected:
    void SetUp() override { buildLookupTables(); }

    std::unique_ptr<Rig> rig = voicerig::makeRig();
    Rig& r = *rig;
};

TEST_F(TimbreLfos, RateFunctionsReadTheStoredKnobsLimitsSyncAndTempo) {
    TimbreSettings& s = r.a.settings_;
    s.tempo_ = 120.0f;
    s.lfo1Rate_ = 0.5f;
    s.lfo1RateLowLimit_ = 0.0f;
    s.lfo1RateHighLimit_ = 1000.0f;
    EXPECT_EQ(r.a.lfo1RateHz(), rateTable[500]);  // free: halfway along the rate table

    s.lfo2Sync_ = 1;
    s.lfo2SyncType_ = 1;  // straight
    s.lfo2Rate_ = 0.5f;   // index 6: a whole note
    EXPECT_EQ(r.a.lfo2RateHz(), 0.5f);

    // A knob beyond its end picks the last division; nothing reads past the table.
    s.pitchLfoSync_ = 1;
    s.pitchLfoSyncType_ = 0;
    s.pitchLfoRate_ = 1.5f;
    EXPECT_EQ(r.a.pitchLfoRateHz(), 1.0f / ((240.0f / 120.0f) * COMBINED_DIVISIONS.back()));

    // Each group reads its own settings.
    EXPECT_EQ(r.b.lfo1RateHz(), 0.0f);
}

TEST_F(TimbreLfos, StepRunsAtTheLastStartedVoicesRatesWhileTheTimbreOwnsIt) {
    r.a.lfo1RateHz_ = 1.0f;
    r.a.lfo2RateHz_ = 1.5f;
    r.a.pitchLfoRateHz_ = 2.0f;
    VoiceControlBlock& v = r.voices[2];
    v.lfo1RateHz_ = 3.0f;
    v.lfo2RateHz_ = 4.0f;
    v.pitchLfoRateHz_ = 5.0f;
    r.a.startVoice(2, 60, 0, 100, 0);
    ASSERT_EQ(r.a.lastStartedVoice_, 2);

    r.a.stepLfos();
    EXPECT_EQ(r.a.lfo1_.rate_, 3.0f);
    EXPECT_EQ(r.a.lfo2_.rate_, 4.0f);
    EXPECT_EQ(r.a.pitchLfo_.rate_, 5.0f);

    r.split(2);  // voice 2 now plays for timbre B
    r.a.stepLfos();
    EXPECT_EQ(r.a.lfo1_.rate_, 1.0f);
    EXPECT_EQ(r.a.lfo2_.rate_, 1.5f);
    EXPECT_EQ(r.a.pitchLfo_.rate_, 2.0f);
}

TEST_F(TimbreLfos, StepLeavesTheThreeIndicatorValues) {
    r.split(0);  // group A has no voice: the stored rates count
    r.a.lfo1RateHz_ = 1.0f;
    r.a.lfo2RateHz_ = 1.0f;
    r.a.pitchLfoRateHz_ = 10.0f;  // 100 steps a cycle
    r.a.lfo1_.waveform_ = Orvo::BaseLFO::SAW_DOWN;
    r.a.lfo2_.waveform_ = Orvo::BaseLFO::TRIANGLE;
    r.a.pitchLfo_.shape_ = 0.25f;

    r.a.stepLfos();
    EXPECT_EQ(r.a.lfo1Value_, 1.0f);   // ramp at phase 0
    EXPECT_EQ(r.a.lfo2Value_, -1.0f);  // triangle at phase 0
    EXPECT_EQ(r.a.pitchLfoValue_, -1.0f);

    // One step of 1 Hz at 1000 steps a second, in single precision as the step does it.
    const float phase = 1.0f * (1.0f / 1000.0f) * TWO_PI;
    r.a.stepLfos();
    EXPECT_EQ(r.a.lfo1Value_, 1.0f - phase * 0.31830987f);
    EXPECT_EQ(r.a.lfo2Value_, phase * 0.63661975f - 1.0f);
    for (int i = 2; i < 26; ++i) r.a.stepLfos();
    EXPECT_NEAR(r.a.pitchLfoValue_, 1.0f, 1e-3f);  // its peak at a quarter of the cycle

    // Group B was not stepped.
    EXPECT_EQ(r.b.lfo1Value_, 0.0f);
    EXPECT_EQ(r.b.lfo1_.phaseAccumulator_, 0.0f);
}

TEST_F(TimbreLfos, FastRatesReportZeroAndHoldThePhase) {
    r.a.lfo1_.waveform_ = Orvo::BaseLFO::SAW_DOWN;
    r.a.lfo1_.phaseAccumulator_ = r.a.lfo1_.phase_ = 1.0f;
    r.a.pitchLfo_.phaseAccumulator_ = 2.0f;
    VoiceControlBlock& v = r.voices[0];
    v.lfo1RateHz_ = 30.0f;
    v.lfo2RateHz_ = 12000.0f;
    v.pitchLfoRateHz_ = 30.0f;
    r.a.startVoice(0, 60, 0, 100, 0);

    r.a.stepLfos();
    EXPECT_EQ(r.a.lfo1Value_, 0.0f);
    EXPECT_EQ(r.a.lfo2Value_, 0.0f);
    EXPECT_EQ(r.a.pitchLfoValue_, 0.0f);
    EXPECT_EQ(r.a.lfo1_.phaseAccumulator_, 1.0f);
    EXPECT_EQ(r.a.pitchLfo_.phaseAccumulator_, 2.0f);
}

TEST_F(TimbreLfos, KeyResetOfANoteStartRestartsTheTimbreLfo) {
    r.split(0);
    r.a.lfo1RateHz_ = 1.0f;
    r.a.lfo1_.waveform_ = Orvo::BaseLFO::SAW_DOWN;
    for (int i = 0; i < 100; ++i) r.a.stepLfos();

    r.a.settings_.lfo1KbReset_ = 1;
    r.setDynamic(true);
    r.allocator.noteOn(60, 100, 0, r.a, 0);  // a voice of B, the first note of a phrase
    ASSERT_EQ(r.a.lfo1_.resetRequest_, 1);

    const float oldPhase = r.a.lfo1_.phase_;
    ASSERT_GT(oldPhase, 0.5f);
    r.a.stepLfos();  // the restart: this step still shows the old phase
    EXPECT_EQ(r.a.lfo1_.resetRequest_, 0);
    EXPECT_EQ(r.a.lfo1Value_, 1.0f - oldPhase * 0.31830987f);
    r.a.stepLfos();
    const float phase = 1.0f * (1.0f / 1000.0f) * TWO_PI;
    EXPECT_EQ(r.a.lfo1Value_, 1.0f - phase * 0.31830987f);
}

}  // namespace
