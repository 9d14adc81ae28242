// The encoder's push and turn through the apply pass, and edits that reach both timbres while
// the timbres are linked.
#include <vector>

#include "tests/engine/EngineFixture.h"
#include "tests/support/RealTimeScope.h"

namespace {

// The panel's timbre buttons (switch numbers of the scan block).
constexpr int SWITCH_TIMBRE_A = 121;
constexpr int SWITCH_TIMBRE_B = 122;

class EncoderTest : public EngineTest {
  protected:
    void SetUp() override {
        EngineTest::SetUp();
        engine_->callbacks_.encoderPressCallback_ = [this](bool down) { presses_.push_back(down); };
        engine_->callbacks_.anyButtonCallback_ = [this](BaseElement*) { ++anyButton_; };
        pass();
        anyButton_ = 0;
    }
    void pass() { engine_->applyChangedParameters(); }
    void turn(float delta) {
        panel_->endlessPot.value_ = delta;
        panel_->endlessPot.changed_.store(1);
    }
    TimbreSettings& settings(int t) { return engine_->voices_.group(t).settings_; }

    std::vector<bool> presses_;
    int anyButton_ = 0;
};

TEST_F(EncoderTest, PushReachesTheUserInterfaceOncePerChange) {
    for (const bool down : {true, false}) {
        panel_->encoderButton_ = down ? 1 : 0;
        panel_->encoderButtonChanged_ = 1;
        pass();
        pass();
        EXPECT_EQ(panel_->encoderButtonChanged_, 0);
    }
    EXPECT_EQ(presses_, (std::vector<bool>{true, false}));
    EXPECT_EQ(anyButton_, 0);
}

TEST_F(EncoderTest, TurnIncrementsTheFocusedElementOfTheEditedTimbres) {
    BaseKnob& cutoff = panel_->filter1Cutoff;
    cutoff.setUnitValue(TIMBRE_A, 0.5f);
    cutoff.setUnitValue(TIMBRE_B, 0.25f);
    pass();

    // Nothing focused: the turn is dropped, not kept for a later focus.
    turn(1.0f);
    pass();
    EXPECT_FALSE(panel_->endlessPot.isChanged());
    engine_->encoderTarget_ = &cutoff;
    pass();
    pass();
    EXPECT_FLOAT_EQ(settings(0).filter1Cutoff_, 0.5f);

    struct Case {
        bool linked;
        int shown;
        float delta;
        float a, b;  // the cutoffs after the turn
    };
    // A knob moves by an eighth of its range per unit of turn, from the shown timbre's value.
    const Case cases[] = {
        {false, TIMBRE_A, 1.0f, 0.625f, 0.25f},
        {false, TIMBRE_B, -1.0f, 0.625f, 0.125f},
        {true, TIMBRE_A, 0.4f, 0.675f, 0.675f},
        {true, TIMBRE_B, -8.0f, 0.0f, 0.0f},
    };
    for (const Case& c : cases) {
        panel_->linkedEdit_ = c.linked;
        panel_->displayTimbre_ = c.shown;
        cutoff.changeOrigin_ = ORIGIN_RECALL;
        cutoff.touched_ = 0;
        turn(c.delta);
        pass();  // the turn sets the element; its own step, earlier in the order, applies it next
        pass();
        EXPECT_NEAR(settings(0).filter1Cutoff_, c.a, 1e-5f) << c.linked << c.shown;
        EXPECT_NEAR(settings(1).filter1Cutoff_, c.b, 1e-5f) << c.linked << c.shown;
        EXPECT_EQ(cutoff.changeOrigin_, ORIGIN_PANEL);
        EXPECT_EQ(cutoff.touched_, 1);
    }
}

// A linked edit of a modulation-map slot whose timbres differ first makes the other timbre's
// slot a copy of the shown one, once.
TEST_F(EncoderTest, LinkedSlotEditStartsFromTheShownTimbresSlot) {
    PanelState& p = *panel_;
    p.modMapSource[2].setIndex(TIMBRE_A, 3);
    p.modMapSource[2].setIndex(TIMBRE_B, 9);
    p.modMapDest[2].setIndex(TIMBRE_A, 10);
    p.modMapDest[2].setIndex(TIMBRE_B, 20);
    p.modMapFunctionDepth[2].setUnitValue(TIMBRE_A, -0.5f);
    p.modMapFunctionDepth[2].setUnitValue(TIMBRE_B, 0.75f);
    pass();
    p.linkedEdit_ = true;
    p.displayTimbre_ = TIMBRE_B;
    p.modMapSlotDiffers_[2] = 1;
    engine_->encoderTarget_ = &p.modMapDest[2];
    turn(0.25f);
    {
        testsupport::RealTimeScope scope;
        pass();
        EXPECT_TRUE(scope.clean()) << scope.describe();
    }
    EXPECT_EQ(p.modMapSlotDiffers_[2], 0);
    EXPECT_EQ(p.modMapSource[2].index(TIMBRE_A), 9);
    EXPECT_FLOAT_EQ(p.modMapFunctionDepth[2].timbreDisplayValue(TIMBRE_A), 0.75f);
    const int dest = p.modMapDest[2].index(TIMBRE_B);
    EXPECT_GT(dest, 20);
    EXPECT_EQ(p.modMapDest[2].index(TIMBRE_A), dest);

    // The flag is down now: a later edit after the user changed timbre A copies nothing.
    p.modMapSource[2].setIndex(TIMBRE_A, 4);
    turn(0.25f);
    pass();
    EXPECT_EQ(p.modMapSource[2].index(TIMBRE_A), 4);
    // Not linked: a raised flag is left for a linked edit.
    p.linkedEdit_ = false;
    p.modMapSlotDiffers_[2] = 1;
    turn(0.25f);
    pass();
    EXPECT_EQ(p.modMapSlotDiffers_[2], 1);
    EXPECT_EQ(p.modMapSource[2].index(TIMBRE_A), 4);
}

TEST_F(EncoderTest, CvCalibrationCycleTakesThePushAndTheTurn) {
    engine_->encoderTarget_ = &panel_->manualCalValue;
    const int before = panel_->manualCalValue.value_;
    panel_->encoderButton_ = 1;
    panel_->encoderButtonChanged_ = 1;
    turn(1.0f);
    engine_->renderCvCal();
    EXPECT_EQ(presses_, std::vector<bool>{true});
    EXPECT_FALSE(panel_->endlessPot.isChanged());
    EXPECT_NE(panel_->manualCalValue.value_, before);
}

// Pressing both timbre buttons links the timbres: a pot then edits both, through the running
// engine.
TEST_F(EncoderTest, LinkedPanelEditReachesBothTimbres) {
    start();
    board_->setSwitch(SWITCH_TIMBRE_A, true);
    board_->setSwitch(SWITCH_TIMBRE_B, true);
    period();
    board_->setSwitch(SWITCH_TIMBRE_A, false);
    board_->setSwitch(SWITCH_TIMBRE_B, false);
    period();
    ASSERT_TRUE(panel_->linkedEdit_);
    const float a = settings(0).filter1Cutoff_;
    const float b = settings(1).filter1Cutoff_;
    // The filter 1 cutoff pot (channel 34) moved to the top over a few periods.
    board_->setAnalog(34, 16383);
    for (int i = 0; i < 30; ++i) period();
    EXPECT_GT(settings(0).filter1Cutoff_, a);
    EXPECT_GT(settings(1).filter1Cutoff_, b);
    EXPECT_EQ(settings(0).filter1Cutoff_, settings(1).filter1Cutoff_);
}

}  // namespace
