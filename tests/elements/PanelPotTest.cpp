// Pots, wheels, endless pot, encoder and temperature sensor of the panel pass.
#include <chrono>
#include <cstdlib>

#include "tests/elements/PanelFixture.h"

namespace {

constexpr int CH_CUTOFF = 34;  // filter1Cutoff
constexpr int CH_MAIN_OUT = 59;
constexpr int CH_PITCH = 20;
constexpr int CH_MOD = 21;
constexpr int CH_TEMPERATURE = 62;

TEST_F(PanelTest, PotAppliesOnTheFourthChangedReadingOnly) {
    auto& pot = ps().filter1Cutoff;
    pot.valueA_ = 0.5f;
    board_->setAnalog(CH_CUTOFF, 16000);
    pass(3);
    EXPECT_EQ(pot.changedA_.load(), 0);
    EXPECT_EQ(pot.hysteresisCount_, 9);
    pass();
    EXPECT_EQ(pot.changedA_.load(), 1);
    EXPECT_EQ(pot.touched_, 1);
    EXPECT_GT(pot.valueA_, 0.5f);
    EXPECT_GT(pot.panelPositionA_, 0.5f);
}

TEST_F(PanelTest, SingleChangedReadingNeverAppliesThePot) {
    auto& pot = ps().filter1Cutoff;
    // Two steps up: the smoothed reading crosses one quantisation step, then settles.
    board_->setAnalog(CH_CUTOFF, MID_READING + 2);
    int maxCount = 0;
    for (int i = 0; i < 100; ++i) {
        pass();
        maxCount = std::max<int>(maxCount, pot.hysteresisCount_);
    }
    EXPECT_EQ(maxCount, 3);
    EXPECT_EQ(pot.changedA_.load(), 0);
    EXPECT_EQ(pot.hysteresisCount_, 0);
}

TEST_F(PanelTest, TakeoverByKnobMode) {
    auto& pot = ps().filter1Cutoff;
    auto& mainOut = ps().mainOutLevel;
    const auto recall = [&] {
        pot.valueA_ = 0.8f;
        pot.takeoverA_.rearm(0.8f);
        mainOut.value_ = 0.8f;
        mainOut.takeover_.rearm(0.8f);
    };

    ps().knobMode.setIndex(KNOB_MODE_PASS_THRU);
    recall();
    board_->setAnalog(CH_CUTOFF, 4000);
    board_->setAnalog(CH_MAIN_OUT, 4000);
    pass(30);
    EXPECT_FLOAT_EQ(pot.valueA_, 0.8f);  // not yet passed the recalled value
    EXPECT_LT(mainOut.value_, 0.5f);     // output levels always follow
    board_->setAnalog(CH_CUTOFF, 16383);
    pass(200);
    EXPECT_GT(pot.valueA_, 0.9f);

    ps().knobMode.setIndex(KNOB_MODE_ABSOLUTE);
    recall();
    board_->setAnalog(CH_CUTOFF, 4000);
    pass(300);
    EXPECT_LT(pot.valueA_, 0.3f);
}

TEST_F(PanelTest, ShiftTurnsPotMovesIntoALimitedOffset) {
    auto& pot = ps().filter1Cutoff;
    ps().knobMode.setIndex(KNOB_MODE_ABSOLUTE);
    pot.valueA_ = 0.95f;
    pot.panelPositionA_ = 0.25f;
    ps().shiftButton.setState(1);
    board_->setAnalog(CH_CUTOFF, 16383);
    pass(300);
    EXPECT_FLOAT_EQ(pot.valueA_, 0.95f);
    EXPECT_NEAR(pot.valueA_ + pot.offsetA_, 1.0f, 1e-6f);
    EXPECT_FLOAT_EQ(pot.panelPositionA_, 0.25f);
}

TEST_F(PanelTest, LastPotValueReachesMidiOutAfterTheBudgetRanOut) {
    auto& pot = ps().filter1Cutoff;
    ps().knobMode.setIndex(KNOB_MODE_ABSOLUTE);
    warmUp();
    // The pot moves every pass for a while, then stops; the budget lets only some values out.
    board_->setAnalog(CH_CUTOFF, 16383);
    std::vector<PanelMidiMessage> sent;
    for (int i = 0; i < 400; ++i) {
        pass();
        for (const auto& m : ofKind(messages(), PanelMidiKind::Controller)) sent.push_back(m);
    }
    ASSERT_FALSE(sent.empty());
    EXPECT_EQ(sent.back().data1, pot.midiController_ & 0xff);
    EXPECT_EQ(sent.back().data2, static_cast<std::uint8_t>((pot.valueA_ + pot.offsetA_) * 127));
    EXPECT_EQ(proc_->pendingControllers_, 0);
}

// Sets a pot or wheel to a new reading and has the next pass apply it once, without the
// hysteresis (as the PANEL button's force does).
template <class Knob>
void forceTo(platform::SimBoard& board, Knob& knob, int channel, std::uint16_t reading) {
    board.setAnalog(channel, reading);
    knob.rawFiltered_ = static_cast<std::int32_t>(reading) << knob.range_.potFilter.smoothingShift;
    knob.rawFilteredPrev_ = knob.rawFiltered_;
    knob.forceUpdate_ = 1;
}

TEST_F(PanelTest, PotsAndWheelsShareTheControllerBudgetAndEveryLastValueGoesOut) {
    ps().knobMode.setIndex(KNOB_MODE_ABSOLUTE);
    GlobalPanelKnob* global = nullptr;
    int globalChannel = -1;
    for (auto& [channel, knob] : ps().globalPotMap_) {
        if ((knob->midiController_ & 0x80u) == 0 && knob != &ps().mainOutLevel &&
            knob != &ps().headphoneLevel) {
            global = knob;
            globalChannel = channel;
            break;
        }
    }
    ASSERT_NE(global, nullptr);
    auto& cutoff = ps().filter1Cutoff;
    auto& mod = ps().modWheel;
    auto& pitch = ps().pitchWheel;
    ASSERT_EQ(cutoff.midiController_ & 0x80u, 0u);

    warmUp();  // passes 1-8; the refill of pass 8 is still unused
    // Pass 9: a global pot, a per-timbre pot, the modulation wheel and the pitch wheel all move.
    forceTo(*board_, *global, globalChannel, 16383);
    forceTo(*board_, cutoff, CH_CUTOFF, 16383);
    forceTo(*board_, mod, CH_MOD, 16383);
    forceTo(*board_, pitch, CH_PITCH, 16383);
    std::vector<std::pair<int, PanelMidiMessage>> budgeted;
    std::vector<std::pair<int, PanelMidiMessage>> bends;
    for (int n = 9; n <= 48; ++n) {
        if (n == 10) forceTo(*board_, pitch, CH_PITCH, 0);  // a bend the budget holds back
        pass();
        for (const auto& m : messages()) {
            if (m.kind == static_cast<std::uint8_t>(PanelMidiKind::PitchBend)) {
                bends.emplace_back(n, m);
            } else {
                budgeted.emplace_back(n, m);
            }
        }
    }
    // One controller-budget message per refill (passes 8, 16, 24, ...), shared by kinds 10 and 90;
    // the values held back go out at the following refills.
    ASSERT_EQ(budgeted.size(), 3u);
    EXPECT_EQ(budgeted[0].first, 9);
    EXPECT_EQ(budgeted[1].first, 16);
    EXPECT_EQ(budgeted[2].first, 24);
    EXPECT_EQ(budgeted[0].second.kind, 10);  // the global pots come first
    EXPECT_EQ(budgeted[0].second.data1, global->midiController_ & 0xff);
    EXPECT_EQ(budgeted[0].second.data2, global->lastMidi_);
    bool cutoffSent = false;
    bool wheelSent = false;
    for (std::size_t i = 1; i < budgeted.size(); ++i) {
        const PanelMidiMessage& m = budgeted[i].second;
        if (m.kind == 10 && m.data1 == (cutoff.midiController_ & 0xff)) {
            cutoffSent = true;
            EXPECT_EQ(m.data2, cutoff.lastMidiA_);
        }
        if (m.kind == 90) {
            wheelSent = true;
            EXPECT_EQ(m.data1, mod.midiController_ & 0xff);
            EXPECT_EQ(m.data2, mod.lastMidiA_);
        }
    }
    EXPECT_TRUE(cutoffSent);
    EXPECT_TRUE(wheelSent);
    EXPECT_EQ(cutoff.lastMidiA_, 127);
    EXPECT_EQ(mod.lastMidiA_, 127);

    // The pitch bend has a budget of its own: out at once in pass 9; the bend of pass 10 found
    // no budget and goes out at the refill of pass 16.
    ASSERT_EQ(bends.size(), 2u);
    EXPECT_EQ(bends[0].first, 9);
    EXPECT_EQ(bends[1].first, 16);
    const auto bend = [](const PanelMidiMessage& m) {
        return static_cast<std::int16_t>(m.data1 | (m.data2 << 8));
    };
    EXPECT_EQ(std::abs(bend(bends[0].second)), 8191);
    EXPECT_EQ(bend(bends[1].second), -bend(bends[0].second));
    EXPECT_EQ(proc_->pendingControllers_, 0);
}

TEST_F(PanelTest, PitchWheelSendsFullBendAtTheEndsAndZeroAtTheCentre) {
    warmUp();
    const auto settle = [this](std::uint16_t reading) {
        board_->setPitchWheel(reading);
        std::vector<PanelMidiMessage> bends;
        for (int i = 0; i < 400; ++i) {
            pass();
            for (const auto& m : ofKind(messages(), PanelMidiKind::PitchBend)) bends.push_back(m);
        }
        return bends;
    };
    // Which end bends up is the wheel's calibration; the two ends give the two extremes.
    auto high = settle(16383);
    auto low = settle(0);
    ASSERT_FALSE(high.empty());
    ASSERT_FALSE(low.empty());
    const auto bend = [](const PanelMidiMessage& m) {
        return static_cast<std::int16_t>(m.data1 | (m.data2 << 8));
    };
    EXPECT_EQ(std::abs(bend(high.back())), 8191);
    EXPECT_EQ(bend(high.back()), -bend(low.back()));
    auto b = settle(MID_READING);
    ASSERT_FALSE(b.empty());
    EXPECT_EQ(b.back().data1, 0);
    EXPECT_EQ(b.back().data2, 0);
}

TEST_F(PanelTest, ModWheelSendsTheWheelControllerAndHonoursLocalControl) {
    auto& wheel = ps().modWheel;
    warmUp();
    ps().localLhc.setState(0);
    board_->setModWheel(16383);
    std::vector<PanelMidiMessage> sent;
    for (int i = 0; i < 400; ++i) {
        pass();
        for (const auto& m : ofKind(messages(), PanelMidiKind::WheelController)) sent.push_back(m);
    }
    ASSERT_FALSE(sent.empty());
    EXPECT_EQ(sent.back().data1, wheel.midiController_ & 0xff);
    EXPECT_EQ(sent.back().data2, wheel.lastMidiA_);
    EXPECT_GT(wheel.valueA_, 0.9f);
    EXPECT_EQ(wheel.changedA_.load(), 0);  // local control off: no changed flag

    ps().localLhc.setState(1);
    board_->setModWheel(0);
    pass(20);
    EXPECT_EQ(wheel.changedA_.load(), 1);
}

TEST_F(PanelTest, WheelsWithNoEditedTimbreStoreNothing) {
    auto& mod = ps().modWheel;
    auto& pitch = ps().pitchWheel;
    // Both timbre toggles on without linked edit: no timbre is edited.
    ps().timbreEditAlpha.setState(1);
    ps().timbreEditBeta.setState(1);
    pitch.valueA_ = 0.5f;  // centred: bend 0, as last sent
    pitch.valueB_ = 0.5f;
    warmUp();
    ASSERT_EQ(proc_->editTimbre_, TIMBRE_NONE);
    const float modA = mod.valueA_, modB = mod.valueB_;
    const float pitchA = pitch.valueA_, pitchB = pitch.valueB_;
    const std::int16_t lastBend = proc_->lastPitchBend_;
    forceTo(*board_, mod, CH_MOD, 16383);
    forceTo(*board_, pitch, CH_PITCH, 16383);
    pass(20);
    EXPECT_EQ(mod.valueA_, modA);
    EXPECT_EQ(mod.valueB_, modB);
    EXPECT_EQ(pitch.valueA_, pitchA);
    EXPECT_EQ(pitch.valueB_, pitchB);
    EXPECT_EQ(mod.touched_, 1);
    const auto m = messages();
    EXPECT_TRUE(ofKind(m, PanelMidiKind::WheelController).empty());
    // The bend comes from the unchanged display-timbre value, the same as last sent.
    EXPECT_TRUE(ofKind(m, PanelMidiKind::PitchBend).empty());
    EXPECT_EQ(proc_->lastPitchBend_, lastBend);
}

TEST_F(PanelTest, EncoderFlickerDoesNotReachThePosition) {
    board_->setEncoder(40);
    pass(16);
    EXPECT_EQ(ps().encoderPosition_, 40);
    EXPECT_EQ(ps().encoderMoved_, 1);
    ps().encoderMoved_ = 0;
    pass(1000);
    board_->setEncoder(41);
    pass();
    board_->setEncoder(40);
    pass(3);
    EXPECT_EQ(ps().encoderPosition_, 40);
    EXPECT_EQ(ps().encoderMoved_, 0);
    // A steady new reading wins once it holds the majority.
    board_->setEncoder(44);
    pass(16);
    EXPECT_EQ(ps().encoderPosition_, 44);
}

// The filter's time is the pass count, a millisecond a pass; it reads no clock.
TEST_F(PanelTest, EncoderMedianSwitchesOnForChangesWithinAHundredPasses) {
    // Passes until the filtered position takes the reading; the change is the last pass.
    const auto settleAt = [&](std::uint16_t reading) {
        board_->setEncoder(reading);
        for (int i = 0; i < 16 && ps().encoderPosition_ != reading; ++i) pass();
        ASSERT_EQ(ps().encoderPosition_, reading);
    };
    settleAt(10);
    EXPECT_EQ(proc_->encoderMedianOn_, 0);  // the first change after start is no glitch
    pass(99);
    settleAt(11);  // its first pass is 100 passes after the last change
    EXPECT_EQ(proc_->encoderMedianOn_, 0);
    pass(98);
    board_->setEncoder(12);
    pass();  // 99 passes after the last change
    EXPECT_EQ(proc_->encoderMedianOn_, 1);

    // Across the wrap of the 32-bit pass count.
    proc_->encoderMedianOn_ = 0;
    proc_->passCount_ = 0xffffffffu - 50u;
    settleAt(20);
    pass(199);
    settleAt(21);
    EXPECT_EQ(proc_->encoderMedianOn_, 0);
    ASSERT_LT(proc_->passCount_, 1000u);
    pass(29);
    board_->setEncoder(22);
    pass();
    EXPECT_EQ(proc_->encoderMedianOn_, 1);
}

TEST_F(PanelTest, TemperatureReportsChangesAboveTheThreshold) {
    auto& sensor = ps().temperature;
    const std::uint16_t start = sensor.lastReported_;
    sensor.lastReported_ = MID_READING;
    board_->setAnalog(CH_TEMPERATURE, MID_READING + 25);
    pass(400);
    EXPECT_EQ(sensor.changed_.load(), 0);
    board_->setAnalog(CH_TEMPERATURE, MID_READING + 60);
    pass(400);
    EXPECT_EQ(sensor.changed_.load(), 1);
    EXPECT_GT(sensor.lastReported_, MID_READING + 25);
    EXPECT_FLOAT_EQ(sensor.value_, static_cast<float>(sensor.lastReported_) * (1.0f / 16383.0f));
    (void)start;
}

TEST_F(PanelTest, EndlessPotDirectionFromTheOtherWiperAndShiftFineSteps) {
    struct Case {
        const char* what;
        std::int32_t start1, start2;  // quantised wiper readings before the pass
        std::uint16_t reading1, reading2;
        bool shift;
        float steps;  // expected movement in 1/16383 units; 0 means no report
    };
    // One pass moves a smoothed wiper by (reading - quantised) / 32 steps.
    const Case cases[] = {
        {"wiper 1 rises, wiper 2 high half", 8192, 12000, 8192 + 3200, 12000, false, 100.0f},
        {"wiper 1 rises, wiper 2 low half", 8192, 4000, 8192 + 3200, 4000, false, -100.0f},
        {"wiper 1 at its end, wiper 2 rises", 0, 8192, 0, 8192 + 3200, false, 100.0f},
        {"wiper 1 at full scale, wiper 2 rises", 16383, 8192, 16383, 8192 + 3200, false, -100.0f},
        {"SHIFT held", 8192, 12000, 8192 + 3200, 12000, true, 5.0f},
        {"one step is noise", 8192, 12000, 8192 + 32, 12000, false, 0.0f},
    };
    auto& pot = ps().endlessPot;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        pot.wiper1_ = pot.wiper1Prev_ = c.start1 << 5;
        pot.wiper2_ = pot.wiper2Prev_ = c.start2 << 5;
        pot.changed_ = 0;
        pot.value_ = 42.0f;
        board_->setAnalog(38, c.reading1);
        board_->setAnalog(39, c.reading2);
        ps().shiftButton.setState(c.shift ? 1 : 0);
        pass();
        if (c.steps == 0.0f) {
            EXPECT_EQ(pot.changed_.load(), 0);
            EXPECT_EQ(pot.value_, 42.0f);
        } else {
            EXPECT_EQ(pot.changed_.load(), 1);
            EXPECT_NEAR(pot.value_, c.steps / 16383.0f, 1e-6f);
        }
    }
}

TEST_F(PanelTest, EndlessPotReportsMovementAndIsStillAtStart) {
    auto& pot = ps().endlessPot;
    pass(5);
    EXPECT_EQ(pot.changed_.load(), 0);  // seeded at attachment
    board_->setAnalog(38, MID_READING + 3000);
    board_->setAnalog(39, 12000);  // bit 13 set: wiper 1 rising counts as positive
    pass();
    EXPECT_EQ(pot.changed_.load(), 1);
    EXPECT_GT(pot.value_, 0.0f);
}

}  // namespace
