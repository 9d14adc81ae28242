// The panel's buttons through the real apply pass: which callback each change reaches, with
// which argument, and that an unchanged button costs nothing.
#include <string>
#include <vector>

#include "tests/engine/EngineFixture.h"

namespace {

// Fixture that turns callbacks into text: each specific callback appends one entry, such as "step
// 11 0", to calls_, so a test can compare a whole pass with a list. The any-button callback only
// raises anyButton_ and stays out of that list.
class ApplyButtonsTest : public EngineTest {
  protected:
    void SetUp() override {
        EngineTest::SetUp();
        // The flags the bring-up leaves raised go in a first pass.
        engine_->applyChangedParameters();
        EngineCallbacks& c = engine_->callbacks_;
        // The callbacks are used after SetUp returns, so they capture record by value; a reference
        // to this local lambda would dangle. to_string() on a bool gives 0 or 1, hence "enter 1"
        // for a press.
        auto record = [this](std::string what) { calls_.push_back(std::move(what)); };
        c.anyButtonCallback_ = [this](BaseElement*) { ++anyButton_; };
        c.enterButtonCallback_ = [=](bool s) { record("enter " + std::to_string(s)); };
        c.saveButtonCallback_ = [=](bool s) { record("save " + std::to_string(s)); };
        c.copyButtonCallback_ = [=](bool s) { record("copy " + std::to_string(s)); };
        c.softButton0Callback_ = [=](bool s) { record("soft0 " + std::to_string(s)); };
        c.softButton2Callback_ = [=](bool s) { record("soft2 " + std::to_string(s)); };
        c.moreButtonCallback_ = [=](MoreButton m) {
            record("more " + std::to_string(static_cast<int>(m)));
        };
        c.progStateButtonCallback_ = [=](ProgStateButton b) {
            record("prog " + std::to_string(static_cast<int>(b)));
        };
        c.progStepButtonCallback_ = [=](int i, bool s) {
            record("step " + std::to_string(i) + " " + std::to_string(s));
        };
        c.pageIncButtonCallback_ = [=](bool s) { record("pageup " + std::to_string(s)); };
        c.backButtonCallback_ = [=] { record("back"); };
        c.chordLearnCallback_ = [=] { record("learn"); };
        c.assignCallback_ = [=](ModMapExposedSourcesAndControllers s) {
            record("assign " + std::to_string(static_cast<int>(s)));
        };
        c.panelButtonCallback_ = [=](bool s) { record("panel " + std::to_string(s)); };
    }

    // One pass; the callbacks it made.
    std::vector<std::string> pass() {
        // Cleared first, so the list holds this pass alone. anyButton_ is not reset here and keeps
        // counting across passes until a test sets it to 0.
        calls_.clear();
        engine_->applyChangedParameters();
        return calls_;
    }

    std::vector<std::string> calls_;
    int anyButton_ = 0;
};

using Calls = std::vector<std::string>;

TEST_F(ApplyButtonsTest, ForwardersReportPressAndReleaseAndUnchangedButtonsCostNothing) {
    PanelState& p = *panel_;
    EXPECT_EQ(pass(), Calls{});
    EXPECT_EQ(anyButton_, 0);

    p.soft2Button.setState(1);
    EXPECT_EQ(pass(), Calls{"soft2 1"});
    EXPECT_EQ(pass(), Calls{});
    p.soft2Button.setState(0);
    EXPECT_EQ(pass(), Calls{"soft2 0"});

    p.enterButton.setState(1);
    p.copyButton.setState(1);
    p.saveButton.setState(1);
    p.soft0Button.setState(1);
    anyButton_ = 0;
    // The order is that of the pass, not of the presses: copy was set before save but is reported
    // after it.
    EXPECT_EQ(pass(), (Calls{"enter 1", "save 1", "copy 1", "soft0 1"}));
    EXPECT_EQ(anyButton_, 4);
}

TEST_F(ApplyButtonsTest, MoreAndProgramButtonsReportTheirFixedValueOncePerChange) {
    PanelState& p = *panel_;
    struct Case {
        GlobalPanelToggle* button;
        std::string call;
    };
    const std::vector<Case> cases = {
        {&p.midiButton, "more 19"},       {&p.cvButton, "more 20"},
        {&p.menuButton, "more 21"},       {&p.tuningButton, "more 22"},
        {&p.lfo1MoreButton, "more 0"},    {&p.chordMoreButton, "more 15"},
        {&p.outputMoreButton, "more 18"}, {&p.progBankButton, "prog 0"},
        {&p.progModMapButton, "prog 2"},  {&p.progStepButton, "prog 5"},
        {&p.backButton, "back"},          {&p.chordLearnButton, "learn"},
        {&p.pageUpButton, "pageup 1"},
    };
    for (const Case& c : cases) {
        c.button->setState(1);
        EXPECT_EQ(pass(), Calls{c.call}) << c.call;
        // A toggle-mode button flips on each press: the next press is one more report.
        c.button->setState(0);
        // Only the number of reports is compared, because a callback that receives the button's
        // state, such as page up, need not give the same text for the second change.
        const Calls second = pass();
        EXPECT_EQ(second.size(), 1u) << c.call;
    }
}

TEST_F(ApplyButtonsTest, StepButtonsPassTheirIndex) {
    panel_->stepButton[0].setState(1);
    panel_->stepButton[11].setState(1);
    EXPECT_EQ(pass(), (Calls{"step 0 1", "step 11 1"}));
    // Step 0 is still held but has not changed since the last pass, so step 11 is reported alone.
    panel_->stepButton[11].setState(0);
    EXPECT_EQ(pass(), Calls{"step 11 0"});
}

// The row offered depends on the source, the displayed timbre and the source's polarity. LFO 1
// gives row 1 on timbre A and row 2 on timbre B, because its polarity is on for B only; global LFO
// 1 moves from row 20 to row 21 once its own polarity is switched on.
TEST_F(ApplyButtonsTest, AssignButtonsOfferTheirSourceRowOnPressOnly) {
    PanelState& p = *panel_;
    p.lfo1DefaultAssignPolarity.setTimbreState(1, 1);  // bipolar on timbre B only
    struct Case {
        GlobalPanelToggle* button;
        int displayTimbre;
        int row;
    };
    const std::vector<Case> cases = {
        {&p.lfo1AssignButton, 0, 1},
        {&p.lfo1AssignButton, 1, 2},
        {&p.lfo2AssignButton, 0, 3},
        {&p.pitchLfoAssignButton, 0, 5},
        {&p.filterEgAssignButton, 0, 9},
        {&p.ampEgAssignButton, 1, 10},
        {&p.assignModKbButton, 0, 11},
        {&p.assignModVelButton, 0, 14},
        {&p.assignModAfterPressureButton, 0, 15},
        {&p.assignModMacroButton, 0, 16},
        {&p.assignModModWheelButton, 0, 18},
        {&p.assignModExpButton, 0, 30},
        {&p.gLfo1AssignButton, 0, 20},
        {&p.gLfo2AssignButton, 1, 22},
        {&p.gEg1AssignButton, 0, 24},
        {&p.gEg2AssignButton, 0, 25},
    };
    for (const Case& c : cases) {
        p.displayTimbre_ = c.displayTimbre;
        c.button->setState(1);
        EXPECT_EQ(pass(), Calls{"assign " + std::to_string(c.row)}) << c.row;
        // Reset after the press has been counted, so the 1 expected below comes from the release
        // alone.
        anyButton_ = 0;
        c.button->setState(0);
        EXPECT_EQ(pass(), Calls{}) << c.row;
        EXPECT_EQ(anyButton_, 1) << "a release still reports the button";
    }
    p.gLfo1DefaultAssignPolarity.setState(1);
    p.gLfo1AssignButton.setState(1);
    EXPECT_EQ(pass(), Calls{"assign 21"});
    p.displayTimbre_ = 2;  // neither timbre: polarity counts as off
    p.lfo1AssignButton.setState(1);
    EXPECT_EQ(pass(), Calls{"assign 1"});
}

TEST_F(ApplyButtonsTest, PanelButtonHoldsTheSoundAsideAndBringsItBack) {
    PanelState& p = *panel_;
    p.filter1Cutoff.setTimbreValue(0, 0.25f);
    p.panelButton.setState(1);
    EXPECT_EQ(pass(), Calls{"panel 1"});
    EXPECT_EQ(engine_->panelModeOn_, 1);
    const float held = p.filter1Cutoff.slotValues_[PANEL_SLOT][0];
    EXPECT_FLOAT_EQ(held, p.filter1Cutoff.toDisplay(0.25f));
    for (auto& [input, knob] : p.globalPotMap_) EXPECT_EQ(knob->forceUpdate_, 1) << input;
    for (auto& [input, knob] : p.timbrePotMap_) EXPECT_EQ(knob->forceUpdate_, 1) << input;
    // "PANEL" runs after the end-of-change notice: the next pass gives it.
    EXPECT_EQ(engine_->timbreChangePending_.load(), 1);
    int notices = 0;
    // Installed after the pass that leaves the notice pending, so the count covers the following
    // pass, where exactly one is due.
    engine_->callbacks_.finishTimbreChangeCallback_ = [&] { ++notices; };
    EXPECT_EQ(pass(), Calls{});
    EXPECT_EQ(notices, 1);

    // Pressed again while already on (the state rewritten to 1): nothing is stored again.
    p.filter1Cutoff.setTimbreValue(0, 0.75f);
    // Raises the flag by hand while the state stays 1, so the pass handles another press with no
    // release between. The cutoff has moved to 0.75 by now, so a second store would show as a
    // changed slot value.
    p.panelButton.changed_.store(1);
    EXPECT_EQ(pass(), Calls{"panel 1"});
    EXPECT_EQ(p.filter1Cutoff.slotValues_[PANEL_SLOT][0], held);

    p.panelButton.setState(0);
    EXPECT_EQ(pass(), Calls{"panel 0"});
    EXPECT_EQ(engine_->panelModeOn_, 0);
    // Back at 0.25, the value when panel mode was switched on, not the 0.75 set since. The slot
    // keeps display units, so the comparison leaves room for rounding in the conversion.
    EXPECT_NEAR(p.filter1Cutoff.valueA_, 0.25f, 1e-5f);
}

}  // namespace
