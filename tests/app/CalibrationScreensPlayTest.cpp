// Tuning and calibration started from their screens on the running instrument with simulated
// voice cards: a quick tune from the tuning menu ends and returns to the menu; the automatic
// calibration, revealed, confirmed twice and run on one voice and one step, passes, and fails
// when the card refuses its file.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <string_view>

#include "calibration/AutoCalConfig.h"
#include "calibration/CalFile.h"
#include "calibration/Calibrator.h"
#include "calibration/V9Tuner.h"
#include "elements/PanelState.h"
#include "platform/DataRoot.h"
#include "platform/SimVoiceCards.h"
#include "tests/app/Instrument.h"
#include "tests/app/PlayerRuns.h"
#include "tests/app/ScreenPlayer.h"
#include "tests/support/RefusedFile.h"
#include "tests/support/Sanitizers.h"
#include "ui/PylonUiMain.h"
#include "ui/UiScreenAutoCal.h"
#include "ui/UiScreenConfirmTuning.h"
#include "ui/UiScreenTuningMenu.h"

namespace {

using testsupport::Instrument;
using testsupport::ScreenPlayer;
using Menu = ui::UiScreenTuningMenu;

constexpr int TUNING_MENU = 61;
constexpr int TUNING_SCREEN = 69;
constexpr int CONFIRM_AUTOCAL = 48;
constexpr int AUTOCAL_SCREEN = 70;
constexpr std::uint32_t CARD_SEED = 28;

// One voice and one trim search keep the run to seconds.
constexpr const char* ONE_STEP =
    "Version = 2;\nVoicesToCalibrate = [0];\nModOscPwmCal = false;\nOsc1TriCal = true;\n"
    "Osc2TriCal = false;\nModOscTriCal = false;\nModSineCal = false;\nVcf1HpCal = false;\n"
    "Vcf1RangeCal = false;\nVcf2RangeCal = false;\nVcf1Tuning = false;\nVcf2Tuning = false;\n"
    "NoiseLvlCal = false;\nPulseOsc1PulseWidth = false;\nPulseOsc2PulseWidth = false;\n";

std::string readText(const char* systemPath) {
    std::ifstream in(platform::hostPath(systemPath));
    return std::string(std::istreambuf_iterator<char>(in), {});
}

testsupport::InstrumentOptions withOneStepConfig() {
    testsupport::InstrumentOptions options;
    options.prepareRoot = [] {
        const std::filesystem::path file = platform::hostPath(calibration::AUTOCAL_CONFIG_PATH);
        std::filesystem::create_directories(file.parent_path());
        std::ofstream(file) << ONE_STEP;
    };
    return options;
}

class CalibrationScreensPlayTest : public ::testing::Test {
  protected:
    void SetUp() override {
        if (!testsupport::playerRunsHere()) GTEST_SKIP() << testsupport::PLAYER_SKIPPED;
        ASSERT_TRUE(player_.started());
        instrument_.board().attachVoiceCards(&cards_);
        // A warm instrument: the calibration does not wait for the temperature to settle.
        instrument_.system().engine.service_.temperatureSettled_ = true;
    }
    void TearDown() override {
        instrument_.system().calibrator.waitForThread();
        instrument_.board().attachVoiceCards(nullptr);
    }
    PanelState& panel() { return instrument_.system().panelState; }
    Menu& menu() { return *static_cast<Menu*>(player_.ui().screen(TUNING_MENU)); }

    // From the tuning menu: the service rows revealed, START AUTOCAL pushed and confirmed
    // twice; the automatic-calibration screen is then shown.
    void startAutoCal() {
        ASSERT_TRUE(player_.open(panel().tuningButton, TUNING_MENU));
        // Hold SOFT0, press SOFT3: the service rows appear.
        // SOFT0 stays held until the pump has served the press of SOFT3, as a player's would.
        player_.hold(panel().soft0Button, true);
        player_.click(panel().soft3Button);
        ASSERT_TRUE(player_.untilOnPump([&] { return menu().revealed(); }));
        player_.hold(panel().soft0Button, false);
        ASSERT_TRUE(player_.focusRow(menu().list(), Menu::START_AUTOCAL));
        player_.pushEncoder();
        ASSERT_TRUE(player_.screenBecomes(CONFIRM_AUTOCAL));
        EXPECT_TRUE(player_.screenMatches("ui/confirm_autocal_are_you_sure"));
        // Two presses the pump serves one by one (a second raise before it looks is one press).
        auto& confirm =
            *static_cast<ui::UiScreenConfirmTuningBase*>(player_.ui().screen(CONFIRM_AUTOCAL));
        player_.click(panel().soft0Button);
        ASSERT_TRUE(player_.untilOnPump(
            [&] { return confirm.currentIndex() == ui::ConfirmTuningState::Confirm; }));
        player_.click(panel().soft0Button);
        ASSERT_TRUE(player_.screenBecomes(AUTOCAL_SCREEN));
    }
    // The run ends by writing the calibration file, which a loaded sanitizer build takes tens
    // of seconds over.
    bool autoCalEnded() {
        const calibration::Calibrator& calibrator = instrument_.system().calibrator;
        return player_.until(
            [&] {
                const int s = calibrator.status_.load();
                return s == calibration::CAL_PASSED || s == calibration::CAL_FAILED;
            },
            240000);
    }

    platform::SimVoiceCards cards_{CARD_SEED};
    Instrument instrument_{withOneStepConfig()};
    ScreenPlayer player_{instrument_};
};

TEST_F(CalibrationScreensPlayTest, AQuickTuneEndsAndReturnsToTheTuningMenu) {
    ASSERT_TRUE(player_.open(panel().tuningButton, TUNING_MENU));
    ASSERT_TRUE(player_.focusRow(menu().list(), Menu::QUICK_TUNE));
    player_.pushEncoder();
    ASSERT_TRUE(player_.screenBecomes(TUNING_SCREEN));
    V9Tuner& tuner = instrument_.system().tuner;
    ASSERT_TRUE(player_.until([&] { return tuner.status_.load() == V9Tuner::DONE; }, 30000))
        << tuner.status_.load();
    // "TUNING FINISHED" for about two seconds, then the menu again.
    EXPECT_TRUE(player_.screenMatches("ui/tuning_finished"));
    EXPECT_TRUE(player_.screenBecomes(TUNING_MENU, 6000));
}

TEST_F(CalibrationScreensPlayTest, AutoCalRevealedConfirmedTwiceRunsToItsEnd) {
    ASSERT_NO_FATAL_FAILURE(startAutoCal());
    calibration::Calibrator& calibrator = instrument_.system().calibrator;
    ASSERT_TRUE(autoCalEnded());
    EXPECT_EQ(calibrator.status_.load(), calibration::CAL_PASSED);
    EXPECT_EQ(calibrator.results_[0][calibration::CAL_OSC1_TRI].load(), calibration::STEP_PASSED);
    EXPECT_TRUE(player_.screenBecomes(AUTOCAL_SCREEN)) << "the finished run stays on screen";
}

// Every step passes but the card refuses the file: the run ends failed, its logs say why, and
// what stood at the file's path stays as it was.
TEST_F(CalibrationScreensPlayTest, AutoCalWhoseFileTheCardRefusesEndsFailed) {
    testsupport::RefusedFile refused(calibration::CAL_FILE_PATH);
    ASSERT_NO_FATAL_FAILURE(startAutoCal());
    calibration::Calibrator& calibrator = instrument_.system().calibrator;
    ASSERT_TRUE(autoCalEnded());
    EXPECT_EQ(calibrator.status_.load(), calibration::CAL_FAILED);
    EXPECT_EQ(calibrator.results_[0][calibration::CAL_OSC1_TRI].load(), calibration::STEP_PASSED);
    EXPECT_TRUE(refused.untouched());
    for (const char* log : {calibration::AUTOCAL_LOG, calibration::AUTOCAL_VERBOSE_LOG}) {
        const std::string text = readText(log);
        EXPECT_EQ(text.find("Saved!"), std::string::npos) << log;
        EXPECT_NE(text.find(std::string("Finished Calibration! Saving...\n") +
                            calibration::CAL_FILE_NOT_SAVED + "\n"),
                  std::string::npos)
            << log;
    }
    // The screen's busy spinner keeps turning, so its title is looked at instead of its pixels.
    EXPECT_TRUE(player_.untilOnPump([&] {
        auto& screen = *static_cast<ui::UiScreenAutoCal*>(player_.ui().screen(AUTOCAL_SCREEN));
        return std::string_view(screen.titleText()) == "!!AUTOCAL FAILED!!";
    }));
}

}  // namespace
