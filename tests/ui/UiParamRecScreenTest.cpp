// The parameter-recording screen over a real sequencer, opened from the step page: the lanes'
// names and the selected step's values, the three clears, the data-entry control on a row, the
// way back, and its picture.
#include <gtest/gtest.h>

#include <string>

#include "midi/MidiScheduler.h"
#include "platform/Framebuffer.h"
#include "sequencer/Sequencer.h"
#include "tests/support/ReferenceImage.h"
#include "tests/ui/UiSequencerFixture.h"
#include "ui/UiDisplay.h"
#include "ui/UiScreenProgStep.h"
#include "ui/UiScreenSeqParamRec.h"

namespace {

using ui::UiScreenSeqParamRec;

constexpr int PARAM_REC = 55;

class UiParamRecScreenTest : public uitest::UiSequencerTest {
  protected:
    void SetUp() override {
        UiSequencerTest::SetUp();
        step_ = static_cast<ui::UiScreenProgStep*>(ui_->screen(STEP_PAGE));
        screen_ = static_cast<UiScreenSeqParamRec*>(ui_->screen(PARAM_REC));
        showStepPage();
        // Two controls the panel sends controllers for, and a number no control answers to.
        auto it = panel_->midiControllerMap_.begin();
        first_ = *it++;
        second_ = *it;
        for (int n = 127; n >= 0; --n)
            if (panel_->midiControllerMap_.count(n) == 0) unknown_ = n;
    }
    void open() {
        soft(1);  // the step page's PARAM REC
        ASSERT_EQ(ui_->currentScreen(), PARAM_REC);
        pump();
    }
    // Lane 0 records the first control, lane 2 the unknown number, lane 5 the second control.
    void record() {
        seq().Length = 63;
        seq().ParamRecordLane[0] = first_.first;
        seq().ParamRecordLane[2] = unknown_;
        seq().ParamRecordLane[5] = second_.first;
        for (int s = 0; s < 64; ++s) {
            seq().steps[s].ParamRecord[0] = s;
            seq().steps[s].ParamRecord[5] = 127 - s;
        }
        seq().steps[3].ParamRecord[2] = 9;
    }
    std::string name(int row) { return lv_label_get_text(screen_->nameLabel(row)); }
    std::string value(int row) { return lv_label_get_text(screen_->valueLabel(row)); }
    static std::string label(int lane, const char* name) {
        return std::to_string(lane) + " " + name;
    }

    ui::UiScreenProgStep* step_ = nullptr;
    UiScreenSeqParamRec* screen_ = nullptr;
    std::pair<int, BaseElement*> first_{0, nullptr};
    std::pair<int, BaseElement*> second_{0, nullptr};
    int unknown_ = -1;
};

TEST_F(UiParamRecScreenTest, RowsNameTheLanesAndShowTheSelectedStepsValues) {
    ASSERT_GE(unknown_, 0);
    record();
    step_->selectStep(3);
    open();
    EXPECT_TRUE(sequencer_.settings().paramRecordArmed.load()) << "the step page arms recording";
    EXPECT_EQ(name(0), label(1, first_.second->displayName()));
    EXPECT_EQ(value(0), "3");
    EXPECT_EQ(name(1), "2 -") << "a free lane";
    EXPECT_EQ(value(1), "-");
    EXPECT_EQ(name(2), "3 -") << "a number no control answers to";
    EXPECT_EQ(value(2), "9");
    EXPECT_EQ(name(5), label(6, second_.second->displayName()));
    EXPECT_EQ(value(5), "124");
    EXPECT_EQ(screen_->laneValue(5)->value_, 124) << "the row's element follows the step";

    // Another step selected on the step page shows at the next update.
    step_->selectStep(40);
    pump();
    EXPECT_EQ(value(0), "40");
    EXPECT_EQ(value(2), "-");
    EXPECT_EQ(value(5), "87");

    // A lane recorded while the screen is shown is named at the next update.
    seq().ParamRecordLane[1] = second_.first;
    seq().steps[40].ParamRecord[1] = 0;
    pump();
    EXPECT_EQ(name(1), label(2, second_.second->displayName()));
    EXPECT_EQ(value(1), "0");
}

TEST_F(UiParamRecScreenTest, ClearAllFreesEveryLaneAndOnlyMarksASequenceThatHadLanes) {
    open();
    soft(0);
    EXPECT_FALSE(seq().modified) << "nothing to clear";

    record();
    pump();
    soft(0);
    EXPECT_TRUE(seq().modified);
    for (int lane = 0; lane < 8; ++lane) EXPECT_EQ(seq().ParamRecordLane[lane], -1);
    for (const SeqStep& s : seq().steps)
        for (int v : s.ParamRecord) ASSERT_EQ(v, -1);
    pump();
    EXPECT_EQ(name(0), "1 -");
    EXPECT_EQ(value(0), "-");
}

TEST_F(UiParamRecScreenTest, ClearParamAndClearStepTouchOnlyTheShownStep) {
    record();
    step_->selectStep(7);
    open();
    // CLEAR PARAM on the focused row (lane 6 after five encoder steps down).
    for (int i = 0; i < 5; ++i) lv_group_focus_next(screen_->group());
    pump();
    EXPECT_EQ(screen_->focusedLane(), 5);
    EXPECT_EQ(engine_->encoderTarget_.load(), screen_->laneValue(5));
    soft(2);
    EXPECT_EQ(seq().steps[7].ParamRecord[5], -1);
    EXPECT_EQ(seq().steps[7].ParamRecord[0], 7);
    EXPECT_EQ(seq().steps[8].ParamRecord[5], 119);
    EXPECT_EQ(seq().ParamRecordLane[5], second_.first) << "the lane stays";
    pump();
    EXPECT_EQ(value(5), "-");
    // The scroll thumb moved down with the focus: 5 x 38 / 7.
    EXPECT_EQ(screen_->scrollBar().thumbY(), 27);

    // CLEAR STEP: every value of step 7, nothing of step 8.
    soft(3);
    for (int v : seq().steps[7].ParamRecord) EXPECT_EQ(v, -1);
    EXPECT_EQ(seq().steps[8].ParamRecord[0], 8);

    // Both mark the sequence even when there was nothing left to clear.
    for (int button : {2, 3}) {
        seq().modified = false;
        soft(button);
        EXPECT_TRUE(seq().modified) << "soft button " << button;
    }
}

TEST_F(UiParamRecScreenTest, TheDataEntryControlOnARowSetsTheStepsValue) {
    record();
    step_->selectStep(10);
    open();
    GlobalVirtualDiscreteRange& e = *screen_->laneValue(0);
    EXPECT_EQ(e.value_, 10);
    e.setIntValue(25);  // what the engine does with a turn of the focused row's element
    pump();
    EXPECT_EQ(seq().steps[10].ParamRecord[0], 25);
    EXPECT_TRUE(seq().modified);
    EXPECT_EQ(value(0), "25");
    // Turned below 0 the step's value is cleared; a free lane takes no value.
    e.setIntValue(-1);
    pump();
    EXPECT_EQ(seq().steps[10].ParamRecord[0], -1);
    screen_->laneValue(1)->setIntValue(30);
    pump();
    EXPECT_EQ(seq().steps[10].ParamRecord[1], -1);
    EXPECT_EQ(screen_->laneValue(1)->value_, -1);
}

TEST_F(UiParamRecScreenTest, ParamRecGoesBackToTheStepPageWhichReopensTheScreen) {
    open();
    soft(1);
    EXPECT_EQ(ui_->currentScreen(), STEP_PAGE);
    EXPECT_EQ(step_->subPage_, 0) << "coming back ends the sub-page";
    EXPECT_FALSE(sequencer_.settings().paramRecordArmed.load());
    // A step button while the screen is open arms that step's entry and keeps the screen.
    open();
    ui_->requests_.progStepPressIndex_.set(4);
    raise(ui_->requests_.progStepPressed_);
    EXPECT_EQ(ui_->currentScreen(), PARAM_REC);
    EXPECT_EQ(screen_->step_, 4);
    EXPECT_EQ(sequencer_.settings().stepInputMode.load(), 1);
}

TEST_F(UiParamRecScreenTest, Picture) {
    record();
    step_->selectStep(3);
    open();
    lv_obj_invalidate(lv_scr_act());
    ui::refreshDisplayNow();
    EXPECT_TRUE(testsupport::matchesReference(platform::framebuffer(), "ui/param_rec_screen"));
}

}  // namespace
