// The LFO INVERT and RAND RATE KNOB toggles, from the panel elements through the apply pass to
// the voices' LFO rows and the timbre's LFO indicator.
#include <algorithm>
#include <array>
#include <cstddef>
#include <set>

#include "engine/ModMapRows.h"
#include "tests/engine/EngineFixture.h"

namespace {

using R = ModMapSourceRow;

constexpr int TRIANGLE = 0;
constexpr int RAMP = 1;
constexpr int RANDOM = 3;

class LfoToggleRows : public EngineTest {
  protected:
    void SetUp() override {
        EngineTest::SetUp();
        for (auto& v : engine_->voices_.voices_) v.owner_ = 0;
        panel_->lfo1Amount.setUnitValueBoth(1.0f);
        panel_->lfo1Rate.setUnitValueBoth(0.0f);
        panel_->lfo1RateHighLimit.setUnitValueBoth(900.0f);
    }
    void setWave(int index) {
        panel_->lfo1Waveshape.setIndex(0, index);
        panel_->lfo1Waveshape.markChanged(0);
    }
    void setToggle(VirtualToggle& t, unsigned state) {
        t.setTimbreState(0, state);
        t.markChanged(0);
    }
    // The rate at the rate knob's lowest position, as a position on the rate table (0 is 0 Hz).
    void setLowLimit(float position) { panel_->lfo1RateLowLimit.setUnitValueBoth(position); }
    // One period: the apply pass, the voices and the timbre step; voice 0's LFO 1 row.
    std::array<float, FRAMES_PER_PERIOD> step() {
        PylonSoundengine& e = *engine_;
        e.applyChangedParameters();
        e.renderModulationAndOutput();
        e.voices_.group(0).stepLfos();
        const auto row = e.modulation_.current().sourceRow(0, modIndex(R::Lfo1Bi));
        std::array<float, FRAMES_PER_PERIOD> out{};
        for (std::size_t f = 0; f < out.size(); ++f) out[f] = row[f];
        return out;
    }
};

// With the LFO standing at phase 0, "INVERT" (the default) gives the waves as they are and "OFF"
// turns them over, in the voices' rows and in the timbre's indicator.
TEST_F(LfoToggleRows, InvertOffTurnsTheWaveOver) {
    setLowLimit(0.0f);
    struct Case {
        int wave;
        unsigned invert;
        float want;
    };
    const Case cases[] = {
        {TRIANGLE, 0, -1.0f},
        {TRIANGLE, 1, 1.0f},
        {RAMP, 0, 1.0f},
        {RAMP, 1, -1.0f},
    };
    EXPECT_STREQ(panel_->lfo1Invert.valueText(), "INVERT");
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "wave " << c.wave << " invert " << c.invert);
        setWave(c.wave);
        setToggle(panel_->lfo1Invert, c.invert);
        const auto row = step();
        EXPECT_TRUE(std::all_of(row.begin(), row.end(), [&](float v) { return v == c.want; }))
            << row[0];
        EXPECT_FLOAT_EQ(engine_->voices_.group(0).lfo1Value_, c.want);
    }
}

// A random LFO at the rate knob's lowest position holds its value with "STOP" (the default)
// and keeps drawing at the low limit's rate with "RATE"; above the lowest position both run.
TEST_F(LfoToggleRows, RandomRateKnobStopHoldsTheRandomWaveAtTheLowestPosition) {
    setLowLimit(500.0f);  // 88 Hz: several new values in a tenth of a second
    setWave(RANDOM);
    const auto valuesOver100Periods = [&] {
        for (int p = 0; p < 10; ++p) step();  // the settings and the amount have arrived
        std::set<float> seen;
        for (int p = 0; p < 100; ++p)
            for (float v : step()) seen.insert(v);
        return seen.size();
    };
    EXPECT_STREQ(panel_->lfo1RandomRateKnobBehavior.valueText(), "STOP");
    EXPECT_EQ(valuesOver100Periods(), 1u);
    EXPECT_EQ(engine_->voices_.group(0).lfo1_.rate_, 0.0f);

    setToggle(panel_->lfo1RandomRateKnobBehavior, 1);
    EXPECT_GT(valuesOver100Periods(), 2u);

    setToggle(panel_->lfo1RandomRateKnobBehavior, 0);
    panel_->lfo1Rate.setUnitValueBoth(0.01f);
    EXPECT_GT(valuesOver100Periods(), 2u);
}

}  // namespace
