// The CV-calibration wizard over an engine object that is not started and no calibrator: the
// modes' texts and buttons, NEXT only after every point was chosen, the encoder moving the chosen
// point within its neighbours and handing the points to the engine, back's way through the
// modes, and the automatic modes that back cannot leave; with a calibrator whose captures its
// sleep fills, the end of the second pass however late the wizard sees its reports.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <memory>
#include <string>

#include "calibration/CalFile.h"
#include "calibration/Calibrator.h"
#include "platform/DataRoot.h"

#include "tests/support/ReferenceImage.h"
#include "tests/ui/UiMainFixture.h"
#include "ui/UiDisplay.h"
#include "ui/UiScreenCvCal.h"

namespace {

using ui::UiScreenCvCal;
using Mode = UiScreenCvCal::CvCalMode;

// The tests call the wizard's button handlers and its update directly, then read what reached the
// engine object. A button changes the mode or picks one of an output's three points, and picking a
// point sets the test level on the outputs. Encoder movement is taken up by update, which shifts
// the picked point, limits it and passes the points on with a changed flag. In the last test a
// calibrator runs a pass on its own thread, and the wizard only learns the outcome in its later
// updates.
class UiCvCalScreenTest : public uitest::UiMainWithEngineTest {
  protected:
    // The base fixture comes first because it provides ui_. Showing the screen leaves every test
    // at the introduction.
    void SetUp() override {
        UiMainWithEngineTest::SetUp();
        ui_->showScreen(UiScreenCvCal::SCREEN_ID);
    }
    // Looked up on every call because the last test installs new wizards under the same id; a
    // pointer kept from SetUp would miss them.
    UiScreenCvCal& wizard() { return *static_cast<UiScreenCvCal*>(ui_->screen(71)); }
    std::array<bool, 4> shownButtons() {
        return {wizard().softButtonShown(0), wizard().softButtonShown(1),
                wizard().softButtonShown(2), wizard().softButtonShown(3)};
    }
    // Plays the knob's part: the movement is in place before the flag that announces it, and one
    // update takes both, leaving the value at 0 and the flag cleared.
    void turn(float movement) {
        panel_->cvCalEncoder.value_ = movement;
        panel_->cvCalEncoder.changed_.store(1);
        wizard().update();
    }
    float testLevel(int output) {
        return engine_->service_.cvOutTestLevel_[static_cast<std::size_t>(output)].load();
    }
};

TEST_F(UiCvCalScreenTest, ShowingStartsTheIntroductionInCalibrationMode) {
    EXPECT_EQ(engine_->voiceMode(), VoiceModes::CvCal);
    EXPECT_EQ(engine_->encoderTarget_.load(), &panel_->cvCalEncoder);
    EXPECT_EQ(wizard().mode(), Mode::INTRODUCTION);
    EXPECT_STREQ(wizard().titleText(), "CV Calibration");
    EXPECT_STREQ(wizard().lineText(0), "Materials: DMM connected to 3.5mm TS Cable");
    EXPECT_EQ(shownButtons(), (std::array<bool, 4>{false, false, false, true}));
    EXPECT_EQ(wizard().softButtonText(3), 71) << "NEXT";
    // Leaving must undo both changes made on showing, or the engine would stay in calibration mode
    // with the knob still bound to the wizard.
    ui_->showScreen(26);
    EXPECT_EQ(engine_->voiceMode(), VoiceModes::Normal);
    EXPECT_EQ(engine_->encoderTarget_.load(), nullptr);
    ui_->showScreen(71);
    EXPECT_EQ(wizard().mode(), Mode::INTRODUCTION) << "every show starts again";
}

TEST_F(UiCvCalScreenTest, NextComesOnlyAfterEveryPointWasChosen) {
    wizard().onSoftButton3Press();
    ASSERT_EQ(wizard().mode(), Mode::CV_OUT_1);
    EXPECT_STREQ(wizard().titleText(), "CV Out 1 Calibration");
    EXPECT_STREQ(wizard().lineText(0), "Connect DMM To CV Out 1");
    EXPECT_STREQ(wizard().lineText(1), "Use VALUE To Calibrate CV Out to -5V");
    EXPECT_EQ(shownButtons(), (std::array<bool, 4>{true, true, true, false}));
    // The -5 V point is picked on entry and counts as chosen, so two further points are enough to
    // bring up NEXT.
    EXPECT_TRUE(wizard().softButtonPressed(0));
    EXPECT_EQ(testLevel(0), -1.0f);
    // The handler is called although its button is hidden, so the mode has to hold its ground by
    // itself.
    wizard().onSoftButton3Press();
    EXPECT_EQ(wizard().mode(), Mode::CV_OUT_1) << "points 1 and 2 not yet chosen";

    // The points may be picked in any order; here +5 V comes before 0 V. The levels -1, 0 and 1
    // stand for -5 V, 0 V and +5 V and go to both outputs, whichever one is being calibrated.
    wizard().onSoftButton2Press();
    EXPECT_EQ(testLevel(0), 1.0f);
    EXPECT_EQ(testLevel(1), 1.0f);
    EXPECT_STREQ(wizard().lineText(1), "Use VALUE To Calibrate CV Out to +5V");
    EXPECT_FALSE(wizard().softButtonShown(3));
    wizard().onSoftButton1Press();
    EXPECT_EQ(testLevel(0), 0.0f);
    EXPECT_TRUE(wizard().softButtonPressed(1));
    EXPECT_FALSE(wizard().softButtonPressed(2));
    EXPECT_TRUE(wizard().softButtonShown(3));
    ui::refreshDisplayNow();
    EXPECT_TRUE(testsupport::matchesReference(platform::framebuffer(), "ui/cv_cal_out_1"));

    wizard().onSoftButton3Press();
    ASSERT_EQ(wizard().mode(), Mode::CV_OUT_2);
    EXPECT_STREQ(wizard().lineText(0), "Connect DMM To CV Out 2");
    EXPECT_FALSE(wizard().softButtonShown(3)) << "each output's points chosen anew";
    // The -5 V point is picked on entry here too, so these two presses complete the set for output
    // 2.
    wizard().onSoftButton1Press();
    wizard().onSoftButton2Press();
    wizard().onSoftButton3Press();
    ASSERT_EQ(wizard().mode(), Mode::CV_OUT_CHECK);
    EXPECT_STREQ(wizard().lineText(1), "Verify Both CV Out Voltages are -5V");
}

TEST_F(UiCvCalScreenTest, TheEncoderMovesTheChosenPointWithinItsNeighbours) {
    wizard().onSoftButton3Press();
    const auto start = wizard().points(0);
    // -5 V point: 1000 units of movement are 0.15.
    turn(1000.0f);
    EXPECT_FLOAT_EQ(wizard().points(0)[0], start[0] + 0.15f);
    EXPECT_EQ(panel_->cvCalEncoder.value_, 0.0f);
    EXPECT_FALSE(panel_->cvCalEncoder.isChanged());
    // 100000 units would be a move of 15, far beyond the next point, so the limit decides the
    // result. Keeping each point between its neighbours keeps the three in rising order.
    turn(100000.0f);
    EXPECT_FLOAT_EQ(wizard().points(0)[0], start[1]) << "never past the 0 V point";
    // The engine takes the points at its next calibration period.
    EXPECT_EQ(engine_->service_.cvOutPointsChanged_.load(), 1);
    // Indexed by output and then by point: output 1, the -5 V point.
    EXPECT_FLOAT_EQ(engine_->service_.cvOutPoints_[0][0].load(), start[1]);

    wizard().onSoftButton2Press();
    turn(100000.0f);
    EXPECT_FLOAT_EQ(wizard().points(0)[2], 1.0f) << "never past +1";
    // The same scale holds at this end: 1000 units down from the limit of 1 give 0.85.
    turn(-1000.0f);
    EXPECT_FLOAT_EQ(wizard().points(0)[2], 1.0f - 0.15f);
    wizard().onSoftButton1Press();
    turn(-100000.0f);
    EXPECT_FLOAT_EQ(wizard().points(0)[1], wizard().points(0)[0]) << "never below the -5 V point";

    // On CV out 2 the encoder edits the second output's points.
    const auto out1 = wizard().points(0);
    // NEXT is accepted because the 0 V and +5 V points were both picked above, and the new mode
    // starts on output 2's -5 V point.
    wizard().onSoftButton3Press();
    turn(1000.0f);
    EXPECT_EQ(wizard().points(0), out1);
    EXPECT_NE(wizard().points(1)[0], start[0]);
}

// A failed mode goes back to the same place as its prompt, so a failure never leads back into the
// pass that failed. The running and saving modes keep their place, since back has no effect there.
TEST_F(UiCvCalScreenTest, BackWalksTheModesAndCannotLeaveARunningPass) {
    struct Step {
        Mode from;
        Mode to;
    };
    for (const Step s :
         {Step{Mode::CV_OUT_1, Mode::INTRODUCTION}, Step{Mode::CV_OUT_2, Mode::CV_OUT_1},
          Step{Mode::CV_OUT_CHECK, Mode::CV_OUT_2}, Step{Mode::CV_IN_PROMPT, Mode::CV_OUT_CHECK},
          Step{Mode::CV_IN_FAILED, Mode::CV_OUT_CHECK},
          Step{Mode::PEDAL_PROMPT, Mode::CV_IN_PROMPT},
          Step{Mode::PEDAL_FAILED, Mode::CV_IN_PROMPT}, Step{Mode::DONE, Mode::PEDAL_PROMPT},
          Step{Mode::CV_IN_RUNNING, Mode::CV_IN_RUNNING},
          Step{Mode::PEDAL_RUNNING, Mode::PEDAL_RUNNING}, Step{Mode::SAVING, Mode::SAVING}}) {
        // Each pair sets its starting mode outright, so no pair depends on where the one before it
        // ended.
        wizard().changeCvCalMode(s.from);
        wizard().onBack();
        EXPECT_EQ(wizard().mode(), s.to) << s.from;
    }
    wizard().changeCvCalMode(Mode::INTRODUCTION);
    wizard().onBack();
    EXPECT_EQ(ui_->currentScreen(), 26) << "the patch page, home of the mode";
}

TEST_F(UiCvCalScreenTest, PromptsFailuresAndTheEndShowTheirButtonsAndLines) {
    // The buttons are listed from 0 to 3, and the two flags say whether each text line is visible,
    // not what it reads.
    struct Case {
        Mode mode;
        const char* title;
        std::array<bool, 4> buttons;
        bool line1;
        bool line2;
    };
    // NEXT sits on button 2 for the CV input and on button 3 for the pedal. While a pass runs or
    // the file is being saved no button is shown at all.
    const Case cases[] = {
        {Mode::CV_IN_PROMPT, "CV In Calibration", {false, false, true, false}, true, true},
        {Mode::CV_IN_RUNNING, "CV In Calibration", {false, false, false, false}, true, false},
        {Mode::CV_IN_FAILED, "!!CALIBRATION FAILED!!", {false, false, true, false}, true, true},
        {Mode::PEDAL_PROMPT,
         "Sustain/Expression Calibration",
         {false, false, false, true},
         true,
         true},
        {Mode::PEDAL_FAILED, "!!CALIBRATION FAILED!!", {false, false, false, true}, true, true},
        {Mode::SAVING, "SAVING CALIBRATIONS...", {false, false, false, false}, true, false},
        {Mode::DONE, "SAVED CALIBRATIONS TO DISK.", {false, false, false, true}, false, false},
    };
    for (const Case& c : cases) {
        wizard().changeCvCalMode(c.mode);
        EXPECT_STREQ(wizard().titleText(), c.title) << c.mode;
        EXPECT_EQ(shownButtons(), c.buttons) << c.mode;
        EXPECT_EQ(wizard().lineShown(0), c.line1) << c.mode;
        EXPECT_EQ(wizard().lineShown(1), c.line2) << c.mode;
    }
    wizard().changeCvCalMode(Mode::CV_IN_FAILED);
    EXPECT_STREQ(wizard().lineText(1), "Check Cabling and Press 'Next' To Retry");
    EXPECT_EQ(wizard().softButtonText(2), 71) << "NEXT runs the pass again";
    wizard().changeCvCalMode(Mode::DONE);
    EXPECT_EQ(wizard().softButtonText(3), 41) << "EXIT";
    // On the last mode the same handler leaves for the patch page instead of moving on.
    wizard().onSoftButton3Press();
    EXPECT_EQ(ui_->currentScreen(), 26);
}

// The calibrator measures, saves and reports twice before the wizard's next loop: the wizard
// still ends, with the saved text, or with the failure when the card refused the file.
TEST_F(UiCvCalScreenTest, ASaveReportedBeforeTheWizardLookedStillEndsIt) {
    // The folder the calibration file is written to, as a path on the host.
    const std::filesystem::path folder =
        std::filesystem::path(platform::hostPath(calibration::CAL_FILE_PATH)).parent_path();
    for (const bool cardTakesTheFile : {true, false}) {
        SCOPED_TRACE(cardTakesTheFile);
        // A missing folder stands in for a card that refuses the file: it is removed for both runs
        // and made again only for the run that should succeed.
        std::filesystem::remove_all(folder);
        if (cardTakesTheFile) std::filesystem::create_directories(folder);
        calibration::Calibrator calibrator(engine_.get());
        // Every capture filled at once, each input reading 0.97 of the output level.
        calibrator.setSleep([this](std::chrono::nanoseconds) {
            auto& capture = engine_->service_.cvCapture_;
            // A capture still marked full is left alone, so its data is not overwritten.
            if (capture.full()) return;
            // The level the pass sets for the engine's calibration periods.
            const float level = engine_->service_.cvOutTestLevel_[0].load();
            for (int row = 0; row < AUTO_CAL_VCF_DATA_SIZE; ++row) {
                // Only the four input columns are filled. At a level of 1 each reads 0.97, at -1
                // each reads -0.97.
                for (int column : {0, 1, 3, 5})
                    capture.data_[static_cast<std::size_t>(row * CV_CAPTURE_COLUMNS + column)] =
                        0.97f * level;
            }
            // Set after the last value, because this flag declares the whole capture complete.
            capture.full_.store(1);
        });
        // Replaces the wizard SetUp showed with one that is given this run's calibrator; wizard()
        // returns the new one from here on.
        ui_->installScreen(
            UiScreenCvCal::SCREEN_ID,
            std::make_unique<UiScreenCvCal>(
                ui::ui_screen_construction_args_t{ui_.get(), &ui_->styleManager_, panel_.get(),
                                                  engine_.get(), &localizer_},
                &calibrator));
        ui_->showScreen(UiScreenCvCal::SCREEN_ID);
        wizard().changeCvCalMode(Mode::PEDAL_RUNNING);
        // Waiting before the first update lets the pass end and the save be reported while the
        // wizard has seen neither, which is the case under test.
        calibrator.waitForThread();
        // A refused file has failed the pass by the time the wizard looks.
        wizard().update();
        // The reports are taken in over two updates: the first shows SAVING and the second DONE. A
        // refused file shows the failure at once, and the second update must not move it.
        EXPECT_EQ(wizard().mode(), cardTakesTheFile ? Mode::SAVING : Mode::PEDAL_FAILED);
        wizard().update();
        EXPECT_EQ(wizard().mode(), cardTakesTheFile ? Mode::DONE : Mode::PEDAL_FAILED);
        // The calibrator ends with this turn of the loop while the wizard given its address stays
        // installed, so the screen is left first.
        ui_->showScreen(26);
    }
}

}  // namespace
