// The tuning and calibration screens over a calibrator and a tuner that are not started: the
// confirmations' two questions, the automatic-calibration screen following the calibrator's
// fields, the tuning screen following the tuner's status and results, and the tuning menu's
// reveal gesture and temperature row.
#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <string>

#include "calibration/Calibrator.h"
#include "calibration/V9Tuner.h"
#include "platform/Clock.h"
#include "tests/ui/UiMainFixture.h"
#include "ui/UiScreenAutoCal.h"
#include "ui/UiScreenConfirmTuning.h"
#include "ui/UiScreenTuning.h"
#include "ui/UiScreenTuningMenu.h"

namespace {

using namespace std::chrono_literals;
using ui::UiScreenAutoCal;
using ui::UiScreenTuning;

// The calibrator and the tuner are real objects, but no run is started. The tests write the fields
// a run would write and then call update(), which makes the screen read them. Each state can so be
// checked without waiting for a measurement.
class UiTuningScreensTest : public uitest::UiMainWithEngineTest {
  protected:
    void SetUp() override {
        // The base comes first, because the engine, the UI and the panel it provides are used by
        // all that follows.
        UiMainWithEngineTest::SetUp();
        calibrator_ = std::make_unique<calibration::Calibrator>(engine_.get());
        tuner_ = std::make_unique<V9Tuner>(*engine_, tuning_);
        // The UI owns the installed screens, and the fixture keeps plain pointers to them. A test
        // that installs another screen under 69 or 70 has to fetch the pointer again before it
        // uses it.
        ui_->installScreen(70, std::make_unique<UiScreenAutoCal>(args(), calibrator_.get()));
        ui_->installScreen(69, std::make_unique<UiScreenTuning>(args(), tuner_.get()));
        autoCal_ = static_cast<UiScreenAutoCal*>(ui_->screen(70));
        tuning_screen_ = static_cast<UiScreenTuning*>(ui_->screen(69));
        // Both confirmation screens hold their own pointer to the tuning screen, so it has to be
        // set anew after screen 69 is replaced.
        for (int id : {47, 49}) confirm(id).tuningScreen_ = tuning_screen_;
    }
    void TearDown() override {
        // A log export runs on the calibrator's thread. It has to end before the base teardown
        // starts, or it would still be working while the objects around it are taken down.
        calibrator_->waitForThread();
        UiMainWithEngineTest::TearDown();
    }
    // The values are matched to the struct's fields by position, so their order has to follow its
    // declaration.
    ui::ui_screen_construction_args_t args() {
        return {ui_.get(), &ui_->styleManager_, panel_.get(), engine_.get(), &localizer_};
    }
    ui::UiScreenConfirmTuningBase& confirm(int id) {
        return *static_cast<ui::UiScreenConfirmTuningBase*>(ui_->screen(id));
    }
    std::string label(UiScreenAutoCal::Label which) { return autoCal_->labelText(which); }

    std::unique_ptr<calibration::Calibrator> calibrator_;
    std::unique_ptr<V9Tuner> tuner_;
    UiScreenAutoCal* autoCal_ = nullptr;
    UiScreenTuning* tuning_screen_ = nullptr;
};

TEST_F(UiTuningScreensTest, ConfirmationsAskTwiceEveryVisitAndStartTheirRun) {
    // A tuning screen without a tuner: the start is seen, nothing runs.
    ui_->installScreen(69, std::make_unique<UiScreenTuning>(args(), nullptr));
    tuning_screen_ = static_cast<UiScreenTuning*>(ui_->screen(69));
    confirm(49).tuningScreen_ = tuning_screen_;
    ui_->showScreen(49);
    auto& screen = confirm(49);
    EXPECT_STREQ(screen.bodyText(),
                 "ARE YOU SURE? PLEASE READ THE MANUAL TO REVIEW THE PROCEDURE.");
    // The first answer only moves on to the second question; no tuning starts yet.
    screen.onSoftButton0Press();
    EXPECT_EQ(screen.currentIndex(), ui::ConfirmTuningState::Confirm);
    panel_->temperature.setValue(0.0f);
    screen.update();
    const std::string body = screen.bodyText();
    // rfind() with position 0 tests for a prefix. The temperature after it depends on how the
    // panel value is converted, so only the text before it and the unit at the end are compared.
    EXPECT_EQ(body.rfind("DID YOU TURN UNIT OFF FOR 1 HOUR TO COOL? TUNE+CAL TAKES 2-3 HOURS. "
                         "CURRENT TEMP ",
                         0),
              0u)
        << body;
    EXPECT_EQ(body.substr(body.size() - 2), " C") << "one decimal and the unit";

    // CANCEL goes back to the tuning menu; the next visit asks again.
    screen.onSoftButton3Press();
    EXPECT_EQ(ui_->currentScreen(), 61);
    ui_->showScreen(49);
    EXPECT_EQ(screen.currentIndex(), ui::ConfirmTuningState::AreYouSure);

    // Both questions answered (the encoder's push counts as CONFIRM): tuning, calibration after.
    tuning_screen_->quickTune_ = true;
    // quickTune_ was set to true beforehand, so finding it false afterwards proves that this
    // confirmation clears it and does not just leave a default. The first press answers the first
    // question, the second press starts the run.
    screen.onEncoderPress();
    screen.onEnterPress();
    EXPECT_EQ(ui_->currentScreen(), 69);
    EXPECT_FALSE(tuning_screen_->quickTune_);
    EXPECT_TRUE(tuning_screen_->calibrateAfter_);
}

// The kind of step decides the step name, the captions and whether the second row and the target
// are shown. Kind 13 is the case here with a single row and no target.
TEST_F(UiTuningScreensTest, AutoCalLabelsFollowTheStepKind) {
    autoCal_->setState(UiScreenAutoCal::RUNNING);
    struct Case {
        int kind;
        const char* step;
        const char* first;
        bool secondRow;
    };
    const Case cases[] = {{11, "Osc 1 Pulse Width", "  LOWER: ", true},
                          {13, "VCF 1 Tuning", "CURRENT: ", false},
                          {2, "Osc 2 Tri", "CURRENT: ", true},
                          {8, "Mod Osc PWM", "CURRENT: ", true}};
    // The voice is shown as stored, without adding one.
    calibrator_->voice_ = 5;
    for (const Case& c : cases) {
        calibrator_->kind_ = c.kind;
        autoCal_->update();
        EXPECT_EQ(label(UiScreenAutoCal::STEP), c.step) << c.kind;
        EXPECT_EQ(label(UiScreenAutoCal::FIRST_CAPTION), c.first) << c.kind;
        EXPECT_EQ(autoCal_->labelShown(UiScreenAutoCal::SECOND_CAPTION), c.secondRow) << c.kind;
        EXPECT_EQ(autoCal_->labelShown(UiScreenAutoCal::TARGET), c.secondRow) << c.kind;
    }
    EXPECT_EQ(label(UiScreenAutoCal::VOICE), "VOICE 5");
    // Kinds 11 and 12 cover the two captions of the limit search: LOWER is read from the first row
    // and HIGHER from the second.
    calibrator_->kind_ = 12;
    autoCal_->update();
    EXPECT_EQ(label(UiScreenAutoCal::SECOND_CAPTION), " HIGHER: ");

    // Nothing measured yet, then a measurement and a best one.
    EXPECT_EQ(label(UiScreenAutoCal::CURRENT_RESULT), "INVALID");
    EXPECT_EQ(label(UiScreenAutoCal::BEST_CODE), "NONE");
    EXPECT_EQ(label(UiScreenAutoCal::BEST_RESULT), "NONE");
    // 0.5 and 0.25 are exact as floats, so the four printed decimals cannot be upset by rounding.
    // The two valid flags are what replace INVALID and NONE with the numbers.
    calibrator_->target_ = 0.5f;
    calibrator_->lastX_ = 140;
    calibrator_->lastResult_ = 0.25f;
    calibrator_->lastValid_ = true;
    calibrator_->bestX_ = 131;
    calibrator_->bestResult_ = 0.5f;
    calibrator_->bestValid_ = true;
    calibrator_->stepsTotal_ = 4;
    calibrator_->stepsDone_ = 1;
    calibrator_->progress_ = 0.5f;
    autoCal_->update();
    EXPECT_EQ(label(UiScreenAutoCal::TARGET), "0.5000");
    EXPECT_EQ(label(UiScreenAutoCal::CURRENT_CODE), "140");
    EXPECT_EQ(label(UiScreenAutoCal::CURRENT_RESULT), "0.2500");
    EXPECT_EQ(label(UiScreenAutoCal::BEST_CODE), "131");
    EXPECT_EQ(label(UiScreenAutoCal::BEST_RESULT), "0.5000");
    // One step of four is done and the next is half way: (1 + 0.5) / 4 = 0.375, which is 37.5
    // percent and is cut to 37, not rounded up.
    EXPECT_EQ(autoCal_->barValue(), 37);
}

TEST_F(UiTuningScreensTest, AutoCalFollowsTheCalibratorToItsFailureList) {
    autoCal_->setState(UiScreenAutoCal::RUNNING);
    EXPECT_STREQ(autoCal_->titleText(), "AUTOCAL");
    // The export button stays hidden during a run and appears once the run has failed.
    EXPECT_TRUE(lv_obj_has_flag(autoCal_->softButton(0), LV_OBJ_FLAG_HIDDEN));
    calibrator_->status_ = calibration::CAL_WAITING_FOR_TEMPERATURE;
    autoCal_->update();
    EXPECT_STREQ(autoCal_->titleText(), "WAITING FOR TEMPERATURE...");
    // The update before this one changed the state; the temperature line is checked after another
    // update made while waiting.
    autoCal_->update();
    EXPECT_EQ(
        std::string(autoCal_->labelText(UiScreenAutoCal::TEMPERATURE)).rfind("CURRENT TEMP: ", 0),
        0u);
    // Waiting is not a one-way state: when the calibrator runs again, the title goes back to
    // AUTOCAL.
    calibrator_->status_ = calibration::CAL_RUNNING;
    autoCal_->update();
    EXPECT_STREQ(autoCal_->titleText(), "AUTOCAL");
    calibrator_->status_ = calibration::CAL_SAVING;
    autoCal_->update();
    EXPECT_STREQ(autoCal_->titleText(), "SAVING CALIBRATIONS...");

    // The first index is the voice, the second the kind of step. Failures are grouped by kind and
    // the voice digits set side by side, so voices 1 and 6 give "V:16", which does not mean
    // sixteen.
    calibrator_->results_[1][2] = calibration::STEP_FAILED;
    calibrator_->results_[6][2] = calibration::STEP_FAILED;
    calibrator_->results_[3][9] = calibration::STEP_FAILED;
    calibrator_->results_[3][8] = calibration::STEP_FAILED;  // no step of its own: not listed
    calibrator_->status_ = calibration::CAL_FAILED;
    autoCal_->update();
    EXPECT_STREQ(autoCal_->titleText(), "!!AUTOCAL FAILED!!");
    EXPECT_EQ(autoCal_->failureRows(),
              (std::vector<std::string>{"Osc 2 Tri V:16", "Noise Level V:3"}));
    EXPECT_FALSE(lv_obj_has_flag(autoCal_->softButton(0), LV_OBJ_FLAG_HIDDEN));

    // EXPORT LOG: one export at a time; its result shows on the button.
    calibrator_->exportStatus_ = 1;
    autoCal_->onSoftButton0Press();
    EXPECT_EQ(autoCal_->softButtonText(0), 1033) << "an export is still running";
    calibrator_->exportStatus_ = 0;
    // With the status back at 0 the press is accepted, and the button text changes at once, before
    // the export has ended.
    autoCal_->onSoftButton0Press();
    EXPECT_EQ(autoCal_->softButtonText(0), 1034);
    // Waiting for the thread makes sure the result is there when update() looks for it. That
    // update shows the result and sets the status to 0 again, which allows another export.
    calibrator_->waitForThread();
    autoCal_->update();
    EXPECT_EQ(autoCal_->softButtonText(0), 1035) << "no stick: FAILURE";
    EXPECT_EQ(calibrator_->exportStatus_.load(), 0);
}

// The glyph is checked before each round of updates, so the first one is the starting glyph. There
// are four glyphs; the fifth check proves that the sequence wraps.
TEST_F(UiTuningScreensTest, SpinnerStepsEverySeventhUpdate) {
    autoCal_->setState(UiScreenAutoCal::FINISHED);
    const char* glyphs[] = {"-", "\\", "|", "/", "-"};
    for (int step = 0; step < 5; ++step) {
        EXPECT_STREQ(autoCal_->spinnerText(), glyphs[step]);
        for (int i = 0; i < UiScreenAutoCal::SPINNER_PERIOD; ++i) autoCal_->update();
    }
}

// A failure arrives as the same status 5 whatever went wrong. The screen finds the reason from the
// state it was in: waiting means not settled, saving means not saved, tuning means out of tune.
TEST_F(UiTuningScreensTest, TuningStatesFailureReasonsAndOscillatorList) {
    struct Case {
        int from;
        int status;
        const char* title;
        int reason;
    };
    const Case cases[] = {
        {UiScreenTuning::TUNING, 2, "WAITING FOR TEMPERATURE...", 0},
        {UiScreenTuning::TUNING, 3, "SAVING TUNE DATA...", 0},
        {UiScreenTuning::TUNING, 4, "TUNING FINISHED", 0},
        {UiScreenTuning::WAITING, 5, "!!TUNING FAILED!!", UiScreenTuning::NOT_SETTLED},
        {UiScreenTuning::SAVING, 5, "!!TUNING FAILED!!", UiScreenTuning::NOT_SAVED},
    };
    for (const Case& c : cases) {
        // The starting state is set directly, so a case does not depend on where the one before it
        // ended.
        tuning_screen_->setState(c.from);
        tuner_->status_ = c.status;
        tuning_screen_->update();
        EXPECT_STREQ(tuning_screen_->titleText(), c.title) << c.from << " " << c.status;
        EXPECT_EQ(tuning_screen_->reason(), c.reason) << c.from << " " << c.status;
    }
    // This text belongs to the last case of the table, the failure while saving.
    EXPECT_EQ(tuning_screen_->leftText(), "TUNING DATA COULD NOT BE SAVED!");

    // OSC2 out of tune on voices 0 and 3: the first failing voice goes right.
    for (auto& ok : tuner_->oscillatorOk_) ok = 1;
    // The flags lie oscillator by oscillator: the index is oscillator * ENGINE_VOICES + voice.
    // Oscillator 1 is shown as OSC2 and 2 as MOSC, so voice 3 fails with both.
    tuner_->oscillatorOk_[1 * ENGINE_VOICES + 0] = 0;
    tuner_->oscillatorOk_[1 * ENGINE_VOICES + 3] = 0;
    tuner_->oscillatorOk_[2 * ENGINE_VOICES + 3] = 0;
    tuning_screen_->setState(UiScreenTuning::TUNING);
    tuner_->status_ = 5;
    tuning_screen_->update();
    EXPECT_EQ(tuning_screen_->reason(), UiScreenTuning::OUT_OF_TUNE);
    // Every oscillator name is followed by a space and every voice by a line break, so both belong
    // to the expected text. The heading stands on the left only.
    EXPECT_EQ(tuning_screen_->rightText(), "V0: OSC2 \n");
    EXPECT_EQ(tuning_screen_->leftText(), "OSC FAILURES:\nV3: OSC2 MOSC \n");
}

TEST_F(UiTuningScreensTest, AFullTuningWithCalibrationAfterHandsOverToAutoCal) {
    // The new screen has no calibrator, so the handover can be seen without a calibration being
    // run. From here on autoCal_ still points to the replaced screen and must not be used.
    ui_->installScreen(70, std::make_unique<UiScreenAutoCal>(args(), nullptr));
    tuning_screen_->calibrateAfter_ = true;
    tuning_screen_->setState(UiScreenTuning::SAVING);
    tuner_->status_ = 4;
    tuner_->progress_ = 1.0f;
    tuning_screen_->update();
    // The tuning screen returns to idle as it hands over, so it does not act on the finished
    // status again.
    EXPECT_EQ(tuning_screen_->state(), UiScreenTuning::IDLE);
    EXPECT_EQ(ui_->currentScreen(), 70);
    EXPECT_EQ(tuning_screen_->barValue(), 100);
}

TEST_F(UiTuningScreensTest, TuningMenuRevealsItsServiceRowsOnlyToBothOuterButtons) {
    auto& menu = *static_cast<ui::UiScreenTuningMenu*>(ui_->screen(61));
    EXPECT_STREQ(menu.temperatureText(), "VOICE TEMP: unknown");
    using Menu = ui::UiScreenTuningMenu;
    EXPECT_TRUE(menu.rowShown(Menu::QUICK_TUNE));
    EXPECT_FALSE(menu.rowShown(Menu::START_AUTOCAL));
    // The two presses come one after the other while neither button is marked as held, so a past
    // press of button 3 must not count as half of the gesture.
    menu.onSoftButton3Press();
    menu.onSoftButton0Press();
    EXPECT_FALSE(menu.revealed()) << "either button alone does nothing";
    // The gesture is a press of button 0 while the panel reports button 3 as down. Releasing
    // button 3 afterwards does not hide the rows again.
    panel_->soft3Button.buttonDown_ = 1;
    menu.onSoftButton0Press();
    panel_->soft3Button.buttonDown_ = 0;
    EXPECT_TRUE(menu.revealed());
    for (int row :
         {Menu::START_TUNING, Menu::START_AUTOCAL, Menu::START_TUNE_AND_CAL, Menu::CLOCK_TEST,
          Menu::CV_CALIBRATION, Menu::PANEL_CALIBRATION, Menu::MANUAL_CALIBRATION}) {
        EXPECT_TRUE(menu.rowShown(row)) << row;
    }
    ui_->showScreen(61);
    menu.update();
    EXPECT_EQ(std::string(menu.temperatureText()).rfind("VOICE TEMP: ", 0), 0u);
    // The prefix alone would also match the "unknown" text, so this check is what proves that a
    // reading has arrived.
    EXPECT_STRNE(menu.temperatureText(), "VOICE TEMP: unknown");
}

}  // namespace
