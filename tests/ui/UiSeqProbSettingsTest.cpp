// The step probability and sequence settings pages over a real sequencer, opened from the step
// page: rows taken from the step or sequence, timbre A and B, edits written back into one or
// every step, INIT on the probability page, the settings copied on show, and their pictures.
#include <gtest/gtest.h>

#include <string>

#include "midi/MidiScheduler.h"
#include "platform/Framebuffer.h"
#include "sequencer/Sequencer.h"
#include "tests/support/ReferenceImage.h"
#include "tests/ui/UiSequencerFixture.h"
#include "ui/UiDisplay.h"
#include "ui/UiScreenProgStep.h"
#include "ui/UiScreenSeqProb.h"
#include "ui/UiScreenSeqSettings.h"

namespace {

using ui::UiScreenSeqProb;

constexpr int PROB_PAGE = 50;
constexpr int SETTINGS_PAGE = 51;

class UiSeqProbSettingsTest : public uitest::UiSequencerTest {
  protected:
    void SetUp() override {
        UiSequencerTest::SetUp();
        step_ = static_cast<ui::UiScreenProgStep*>(ui_->screen(STEP_PAGE));
        prob_ = static_cast<UiScreenSeqProb*>(ui_->screen(PROB_PAGE));
        showStepPage();
    }
    // Step 3 with distinct chances for A and B.
    void prepareStep() {
        SeqStep& s = seq().steps[3];
        s.NoteProbabilityA = 0.25f;
        s.NoteProbRangeA = 7;
        s.GateProbabilityA = 0.5f;
        s.VelocityProbRangeA = 90;
        s.NoteProbabilityB = 0.75f;
        s.NoteProbRangeB = 24;
        s.GateProbabilityB = 0.0f;
        s.VelocityProbRangeB = 3;
        s.notes[0] = SeqNote{60, 0.5f, 100, 0, 0, false, true};
    }

    ui::UiScreenProgStep* step_ = nullptr;
    UiScreenSeqProb* prob_ = nullptr;
};

TEST_F(UiSeqProbSettingsTest, ProbabilityRowsFollowTheStepAndTheTimbre) {
    prepareStep();
    step_->selectStep(3);
    soft(2);  // the step page's PROB
    ASSERT_EQ(ui_->currentScreen(), PROB_PAGE);
    PanelState& p = *panel_;
    EXPECT_EQ(std::string(lv_label_get_text(prob_->stepLabel_)), "STEP4");
    EXPECT_FLOAT_EQ(p.seqNoteProb.displayValue(), 0.25f);
    EXPECT_EQ(p.seqNoteProbRange.value_, 7);
    EXPECT_FLOAT_EQ(p.seqGateProb.displayValue(), 0.5f);
    EXPECT_EQ(p.seqVelocityProbRange.value_, 90);

    soft(1);  // TIMBRE B
    EXPECT_TRUE(prob_->timbreB_);
    EXPECT_TRUE(prob_->softButtonPressed(1));
    EXPECT_FALSE(prob_->softButtonPressed(0));
    EXPECT_FLOAT_EQ(p.seqNoteProb.displayValue(), 0.75f);
    EXPECT_EQ(p.seqNoteProbRange.value_, 24);
    EXPECT_FLOAT_EQ(p.seqGateProb.displayValue(), 0.0f);
    EXPECT_EQ(step_->selectedStep_.load(), 3) << "the step stays";
    pump(2);
    EXPECT_FALSE(seq().modified) << "showing values is no edit";

    // Another step on the step page refreshes the rows (timbre B still shown).
    step_->selectStep(5);
    EXPECT_EQ(p.seqNoteProbRange.value_, seq().steps[5].NoteProbRangeB);
    EXPECT_EQ(std::string(lv_label_get_text(prob_->stepLabel_)), "STEP6");
}

TEST_F(UiSeqProbSettingsTest, AnEditedRowGoesIntoTheStepOrEveryStepWithAllSteps) {
    prepareStep();
    step_->selectStep(3);
    soft(2);
    soft(1);  // timbre B
    PanelState& p = *panel_;
    // What the data-entry control does to the focused rows' elements.
    p.seqGateProb.setUnitValue(0.4f);
    p.seqVelocityProbRange.setIntValue(11);
    pump();
    const SeqStep& s = seq().steps[3];
    EXPECT_FLOAT_EQ(s.GateProbabilityB, 0.4f);
    EXPECT_EQ(s.VelocityProbRangeB, 11);
    EXPECT_FLOAT_EQ(s.GateProbabilityA, 0.5f) << "timbre A untouched";
    EXPECT_FLOAT_EQ(seq().steps[4].GateProbabilityB, 1.0f) << "other steps untouched";
    EXPECT_TRUE(seq().modified);

    soft(3);  // ALL STEPS
    EXPECT_TRUE(prob_->allSteps_);
    EXPECT_TRUE(prob_->softButtonPressed(3));
    p.seqNoteProbRange.setIntValue(60);
    pump();
    for (const SeqStep& st : seq().steps) {
        ASSERT_EQ(st.NoteProbRangeB, 60);
        ASSERT_EQ(st.NoteProbRangeA, &st == &s ? 7 : 12);
    }
    EXPECT_EQ(seq().steps[9].VelocityProbRangeB, 50) << "only the edited row";

    // Leaving the page turns ALL STEPS off; PROB went back to the step page.
    soft(2);
    EXPECT_EQ(ui_->currentScreen(), STEP_PAGE);
    EXPECT_FALSE(prob_->allSteps_);
    EXPECT_FALSE(prob_->softButtonPressed(3));
}

TEST_F(UiSeqProbSettingsTest, InitOnTheProbabilityPageResetsTheChancesAndKeepsTheNotes) {
    prepareStep();
    step_->selectStep(3);
    soft(2);
    ui_->requests_.initPressed_.raise();
    ui_->requests_.initReleased_.raise();
    pump();
    const SeqStep& s = seq().steps[3];
    EXPECT_EQ(s.NoteProbRangeA, 12);
    EXPECT_FLOAT_EQ(s.NoteProbabilityB, 0.0f);
    EXPECT_TRUE(s.notes[0].Active);
    EXPECT_EQ(panel_->seqNoteProbRange.value_, 12) << "the rows show the reset values";
    pump();
    EXPECT_EQ(s.NoteProbRangeA, 12) << "and do not write the old ones back";
}

TEST_F(UiSeqProbSettingsTest, SettingsShowCopiesTheSequenceIntoTheRows) {
    PanelState& p = *panel_;
    struct Case {
        const char* name;
        void (*set)(Sequence&);
        int length, direction, scale, root;
        float swing;
        int polarity;
    };
    // The rows' previous indices survive a stored value outside their lists.
    p.seqDirection.setIndex(2);
    p.seqScale.setIndex(5);
    const Case cases[] = {
        {"defaults", [](Sequence&) {}, 16, 0, 0, 0, 0.5f, 0},
        {"edited",
         [](Sequence& s) {
             s.Length = 31;
             s.Direction = 3;
             s.Scale = 16;
             s.ScaleRoot = 71;
             s.Swing = -0.5f;
             s.NoteProbUnipolar = true;
         },
         32, 3, 16, 11, 0.25f, 1},
        {"out of range",
         [](Sequence& s) {
             s.Direction = 4;
             s.Scale = 17;
         },
         16, 3, 16, 0, 0.5f, 0},
    };
    for (const Case& c : cases) {
        seq() = Sequence{};
        c.set(seq());
        soft(3);  // the step page's SETTINGS
        ASSERT_EQ(ui_->currentScreen(), SETTINGS_PAGE) << c.name;
        EXPECT_EQ(p.seqLength.value_, c.length) << c.name;
        EXPECT_EQ(p.seqDirection.index_, c.direction) << c.name;
        EXPECT_EQ(p.seqScale.index_, c.scale) << c.name;
        EXPECT_EQ(p.seqRoot.index_, c.root) << c.name;
        EXPECT_FLOAT_EQ(p.seqSwing.displayValue(), c.swing) << c.name;
        EXPECT_EQ(p.seqNoteProbRangePolarity.state_, c.polarity) << c.name;
        soft(3);  // SETTINGS again: back to the step page
        ASSERT_EQ(ui_->currentScreen(), STEP_PAGE) << c.name;
    }
}

TEST_F(UiSeqProbSettingsTest, Pictures) {
    prepareStep();
    seq().Length = 31;
    seq().Scale = 3;
    step_->selectStep(3);
    soft(2);
    pump();
    lv_obj_invalidate(lv_scr_act());
    ui::refreshDisplayNow();
    EXPECT_TRUE(testsupport::matchesReference(platform::framebuffer(), "ui/seq_prob_page"));
    soft(2);
    soft(3);
    ASSERT_EQ(ui_->currentScreen(), SETTINGS_PAGE);
    pump();
    lv_obj_invalidate(lv_scr_act());
    ui::refreshDisplayNow();
    EXPECT_TRUE(testsupport::matchesReference(platform::framebuffer(), "ui/seq_settings_page"));
}

}  // namespace
