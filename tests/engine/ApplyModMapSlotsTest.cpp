// Modulation-map slot edits through the real apply pass: the rules that keep a slot consistent,
// what reaches the slot table in the same pass, and the order of the change reports.
#include <vector>

#include "engine/ApplyModMapSlots.h"
#include "tests/engine/EngineFixture.h"

namespace {

using S = ModMapSource;
using D = ModMapDest;
using F = ModMapFunction;
using FD = ModMapFunctionDest;
using Reports = std::vector<int>;

class ApplyModMapSlotsTest : public EngineTest {
  protected:
    void SetUp() override {
        EngineTest::SetUp();
        for (int n = 0; n < MOD_MAP_SLOTS; ++n) panel_->initModMapSlotBoth(n);
        engine_->applyChangedParameters();
        engine_->callbacks_.modMapChangeCallback_ = [this](ModMapChange c) {
            reports_.push_back(static_cast<int>(c));
        };
        engine_->callbacks_.anyButtonCallback_ = [this](BaseElement*) { ++buttons_; };
    }

    Reports pass() {
        reports_.clear();
        buttons_ = 0;
        engine_->applyChangedParameters();
        return reports_;
    }

    const ModMapSlot& slot(int timbre, int n) {
        return engine_->modulation_.modMap_.slotTable(timbre).slots_[static_cast<std::size_t>(n)];
    }

    Reports reports_;
    int buttons_ = 0;
};

TEST_F(ApplyModMapSlotsTest, TwoInputFunctionsKeepTheirFunctionDestinationAtTheDestination) {
    VirtualIncDec& function = panel_->modMapFunction[2];
    VirtualIncDec& functionDest = panel_->modMapFunctionDest[2];
    function.setIndex(TIMBRE_A, modIndex(F::Sum));
    EXPECT_EQ(pass(), (Reports{2, 3}));
    EXPECT_EQ(functionDest.index(TIMBRE_A), modIndex(FD::Dest));
    EXPECT_EQ(slot(TIMBRE_A, 2).function_.load(), modIndex(F::Sum));
    EXPECT_EQ(slot(TIMBRE_A, 2).functionDest_.load(), modIndex(FD::Dest));

    // Back to a one-input function: the function destination falls back to the source, and
    // the slot record has both in the same pass, function first.
    function.setIndex(TIMBRE_A, modIndex(F::Slew));
    EXPECT_EQ(pass(), (Reports{2, 3}));
    EXPECT_EQ(functionDest.index(TIMBRE_A), modIndex(FD::Source));
    EXPECT_EQ(slot(TIMBRE_A, 2).function_.load(), modIndex(F::Slew));
    EXPECT_EQ(slot(TIMBRE_A, 2).functionDest_.load(), modIndex(FD::Source));
    EXPECT_EQ(pass(), Reports{});
}

TEST_F(ApplyModMapSlotsTest, AGlobalDestinationDropsAPerVoiceSourceAndReportsDestinationFirst) {
    panel_->modMapSource[0].setIndex(TIMBRE_A, modIndex(S::Lfo1Uni));
    panel_->modMapController[0].setIndex(TIMBRE_A, modIndex(S::VcaEnv));
    panel_->modMapDest[0].setIndex(TIMBRE_A, modIndex(D::Filter1Cutoff));
    pass();
    EXPECT_EQ(slot(TIMBRE_A, 0).sourceRow_.load(),
              modMapSourceRow(modIndex(S::Lfo1Uni), modIndex(D::Filter1Cutoff), 0, TIMBRE_A));
    EXPECT_NE(slot(TIMBRE_A, 0).sourceRow_.load(), 0);

    panel_->modMapDest[0].setIndex(TIMBRE_A, modIndex(D::CvOut1));
    const Reports reports = pass();
    EXPECT_EQ(panel_->modMapSource[0].index(TIMBRE_A), modIndex(S::None));
    EXPECT_EQ(panel_->modMapController[0].index(TIMBRE_A), modIndex(S::None));
    EXPECT_EQ(slot(TIMBRE_A, 0).destRow_.load(), modIndex(D::CvOut1));
    EXPECT_EQ(slot(TIMBRE_A, 0).sourceRow_.load(),
              modMapSourceRow(modIndex(S::None), modIndex(D::CvOut1), 0, TIMBRE_A));
    EXPECT_EQ(slot(TIMBRE_A, 0).controllerRow_.load(), 0);
    EXPECT_EQ(reports, (Reports{4, 0, 1}));
}

TEST_F(ApplyModMapSlotsTest, PerVoiceSourceUnderAGlobalDestinationJumpsByItsFormerRow) {
    VirtualIncDec& source = panel_->modMapSource[5];
    panel_->modMapDest[5].setIndexBoth(modIndex(D::DelayMix));
    pass();
    ASSERT_EQ(panel_->modMapSourceRow[5].index(TIMBRE_A), 0);

    // Row none: the source becomes the keyboard.
    source.setIndex(TIMBRE_A, modIndex(S::FilterEnv));
    pass();
    EXPECT_EQ(source.index(TIMBRE_A), modIndex(S::Kb));
    const int kbRow = modMapSourceRow(modIndex(S::Kb), modIndex(D::DelayMix), 5, TIMBRE_A);
    EXPECT_EQ(panel_->modMapSourceRow[5].index(TIMBRE_A), kbRow);
    EXPECT_EQ(slot(TIMBRE_A, 5).sourceRow_.load(), kbRow);

    // A row in use: the per-voice source becomes none.
    source.setIndex(TIMBRE_A, modIndex(S::Lfo2Bi));
    pass();
    EXPECT_EQ(source.index(TIMBRE_A), modIndex(S::None));
    EXPECT_EQ(slot(TIMBRE_A, 5).sourceRow_.load(),
              modMapSourceRow(modIndex(S::None), modIndex(D::DelayMix), 5, TIMBRE_A));
}

TEST_F(ApplyModMapSlotsTest, LinkedEditHandlesTimbreAThenBAndReportsEachTimbre) {
    panel_->modMapFunction[7].setIndexBoth(modIndex(F::Max));
    panel_->modMapMute[7].setTimbreState(TIMBRE_A, 1);
    panel_->modMapMute[7].setTimbreState(TIMBRE_B, 1);
    EXPECT_EQ(pass(), (Reports{2, 2, 3, 3, 8, 8}));
    // One button report per element, not per timbre: function, function destination, mute.
    EXPECT_EQ(buttons_, 3);
    for (int t : {TIMBRE_A, TIMBRE_B}) {
        EXPECT_EQ(slot(t, 7).function_.load(), modIndex(F::Max)) << t;
        EXPECT_EQ(slot(t, 7).functionDest_.load(), modIndex(FD::Dest)) << t;
        EXPECT_EQ(slot(t, 7).mute_.load(), 1) << t;
    }
}

TEST_F(ApplyModMapSlotsTest, SoloSetsOnlyItsTimbresMaskBit) {
    engine_->modulation_.modMap_.slotTable(TIMBRE_A).soloMask_.store(0x8001);
    panel_->modMapSolo[2].setTimbreState(TIMBRE_B, 1);
    EXPECT_EQ(pass(), Reports{9});
    EXPECT_EQ(engine_->modulation_.modMap_.slotTable(TIMBRE_B).soloMask_.load(), 0x0004);
    EXPECT_EQ(engine_->modulation_.modMap_.slotTable(TIMBRE_A).soloMask_.load(), 0x8001);
    EXPECT_EQ(slot(TIMBRE_B, 2).solo_.load(), 1);

    // The helper keeps the other bits too.
    apply_steps::setSlotSolo(*engine_, 15, TIMBRE_B, true);
    apply_steps::setSlotSolo(*engine_, 2, TIMBRE_B, false);
    EXPECT_EQ(engine_->modulation_.modMap_.slotTable(TIMBRE_B).soloMask_.load(), 0x8000);
}

TEST_F(ApplyModMapSlotsTest, AmountsAreLimitedTogetherAndRoundedToFourDecimals) {
    VirtualCoarseFineKnob& depth = panel_->modMapFunctionDepth[9];
    VirtualCoarseFineKnob& amount = panel_->modMapControllerAmount[9];
    depth.setUnitValue(TIMBRE_B, 0.8f);
    pass();
    amount.setUnitValue(TIMBRE_B, 0.5f);
    // The amount is rewritten to 1 - 0.8 before it is copied, all in one pass.
    EXPECT_EQ(pass(), Reports{5});
    EXPECT_NEAR(amount.timbreDisplayValue(TIMBRE_B), 0.2f, 1e-4f);
    EXPECT_FLOAT_EQ(slot(TIMBRE_B, 9).controllerAmount_.load(), 0.2f);
    EXPECT_FLOAT_EQ(slot(TIMBRE_B, 9).depth_.load(), 0.8f);

    apply_steps::setSlotFunctionParameter(*engine_, 9, TIMBRE_B, 0.123456f);
    EXPECT_FLOAT_EQ(slot(TIMBRE_B, 9).functionParameter_.load(), 0.1235f);
    // Outside the table: nothing written, nothing reported.
    reports_.clear();
    apply_steps::setSlotDepth(*engine_, 16, TIMBRE_A, 0.5f);
    apply_steps::setSlotDepth(*engine_, 0, 2, 0.5f);
    EXPECT_EQ(reports_, Reports{});
}

}  // namespace
