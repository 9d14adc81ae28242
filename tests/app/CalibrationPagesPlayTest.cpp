// The manual-calibration page and the CV-calibration wizard played on the running instrument:
// the service rows of the tuning menu open them; the step buttons choose voice and channel and
// the encoder's trim reaches the voice's trim DAC; the wizard's VALUE encoder moves the CV
// output the board sees, and the first automatic pass, with nothing patched, fails with the
// cabling hint.
#include <gtest/gtest.h>

#include <filesystem>

#include "calibration/CalFile.h"
#include "calibration/Calibrator.h"
#include "elements/PanelState.h"
#include "platform/DataRoot.h"
#include "tests/app/Instrument.h"
#include "tests/app/ScreenPlayer.h"
#include "tests/support/Sanitizers.h"
#include "ui/PylonUiMain.h"
#include "ui/UiScreenCvCal.h"
#include "ui/UiScreenManualCal.h"
#include "ui/UiScreenTuningMenu.h"

namespace {

using testsupport::Instrument;
using testsupport::ScreenPlayer;
using Menu = ui::UiScreenTuningMenu;
using Wizard = ui::UiScreenCvCal;

constexpr int MANUAL_PAGE = 31;
constexpr int CV_WIZARD = 71;
constexpr int MENU_SCREEN = 60;
constexpr int CV_OUT_1_WORD = 7;
constexpr int ENDLESS_WIPER_1 = 38;
constexpr int ENDLESS_WIPER_2 = 39;

class CalibrationPagesPlayTest : public ::testing::Test {
  protected:
    void SetUp() override {
        // Under the thread sanitizer the pump runs too slowly for a player's waits.
        if (testsupport::THREAD_SANITIZED) GTEST_SKIP() << "too slow under the thread sanitizer";
        ASSERT_TRUE(player_.started());
    }
    void TearDown() override { instrument_.system().calibrator.waitForThread(); }
    PanelState& panel() { return instrument_.system().panelState; }
    PylonSoundengine& engine() { return instrument_.system().engine; }

    // The VALUE knob turned up a little: wiper 2 past its direction bit, wiper 1 rising.
    void turnValueKnobUp() {
        instrument_.pot(ENDLESS_WIPER_2, 10000);
        instrument_.pot(ENDLESS_WIPER_1, 4000);
        instrument_.step(50);
        instrument_.pot(ENDLESS_WIPER_1, 12000);
        instrument_.step(50);
    }
    std::uint8_t trim(int voice, int channel) {
        auto& dac = engine().voices_.calibration_.voices[static_cast<std::size_t>(voice)].calDac;
        return std::atomic_ref<std::uint8_t>(dac[static_cast<std::size_t>(channel)]).load();
    }

    Instrument instrument_;
    ScreenPlayer player_{instrument_};
};

TEST_F(CalibrationPagesPlayTest, ManualTrimChosenWithTheStepButtonsReachesTheVoice) {
    ASSERT_TRUE(player_.openServiceRow(Menu::MANUAL_CALIBRATION, MANUAL_PAGE));
    ASSERT_TRUE(player_.until([&] { return engine().voiceMode() == VoiceModes::CvCal; }));
    auto& page = *static_cast<ui::UiScreenManualCal*>(player_.ui().screen(MANUAL_PAGE));
    // One press at a time, as the pump serves them.
    player_.click(panel().stepButton[2]);  // voice 2
    ASSERT_TRUE(player_.until([&] { return page.voice() == 2; }));
    player_.click(panel().stepButton[9]);  // channel 1, "Osc 1 Tri"
    ASSERT_TRUE(player_.until([&] { return page.channel() == 1; }));
    const std::uint8_t before = trim(2, 1);
    EXPECT_EQ(panel().manualCalValue.value_, before);

    // The VALUE knob edits the trim; the engine writes it to voice 2's DAC channel 1.
    turnValueKnobUp();
    ASSERT_TRUE(player_.until([&] { return trim(2, 1) != before; }));
    EXPECT_EQ(trim(2, 1), panel().manualCalValue.value_ & 0xff);
    EXPECT_GT(trim(2, 1), before);
    for (int v = 0; v < ENGINE_VOICES; ++v) {
        if (v == 2) continue;
        EXPECT_EQ(trim(v, 1), DEFAULT_CAL_DAC[1]) << "voice " << v;
    }
    ASSERT_TRUE(player_.until([&] {
        return panel().stepButton[2].ledLevel_.load() == 127 &&
               panel().stepButton[9].ledLevel_.load() == 127;
    }));

    // SAVE writes the file; BACK leaves through the system menu into normal play.
    player_.click(panel().saveButton);
    ASSERT_TRUE(player_.until(
        [&] { return std::filesystem::exists(platform::hostPath(calibration::CAL_FILE_PATH)); }));
    player_.click(panel().backButton);
    ASSERT_TRUE(player_.screenBecomes(MENU_SCREEN));
    EXPECT_TRUE(player_.until([&] { return engine().voiceMode() == VoiceModes::Normal; }));
}

TEST_F(CalibrationPagesPlayTest, CvWizardMovesTheOutputAndAFailedPassAsksForTheCables) {
    ASSERT_TRUE(player_.openServiceRow(Menu::CV_CALIBRATION, CV_WIZARD));
    auto& wizard = *static_cast<Wizard*>(player_.ui().screen(CV_WIZARD));
    auto next = [&](Wizard::CvCalMode to) {
        player_.click(panel().soft3Button);
        return player_.until([&] { return wizard.mode() == to; });
    };
    ASSERT_TRUE(next(Wizard::CV_OUT_1));
    // At -5 V the output word is at its top until the VALUE knob raises the -5 V point.
    ASSERT_TRUE(
        player_.until([&] { return instrument_.board().globalWord(0, CV_OUT_1_WORD) == 65535; }));
    turnValueKnobUp();
    ASSERT_TRUE(player_.until([&] { return wizard.points(0)[0] > -1.0f; }));
    ASSERT_TRUE(
        player_.until([&] { return instrument_.board().globalWord(0, CV_OUT_1_WORD) < 65535; }));

    // Every point chosen once, on both outputs and the check, then the CV inputs' prompt.
    for (Wizard::CvCalMode mode : {Wizard::CV_OUT_2, Wizard::CV_OUT_CHECK, Wizard::CV_IN_PROMPT}) {
        player_.click(panel().soft1Button);
        ASSERT_TRUE(player_.until([&] { return wizard.selectedPoint() == 1; }));
        player_.click(panel().soft2Button);
        ASSERT_TRUE(player_.until([&] { return wizard.done(); }));
        ASSERT_TRUE(next(mode));
    }
    EXPECT_TRUE(player_.screenMatches("ui/cv_cal_in_prompt"));
    player_.click(panel().soft2Button);
    // Nothing is patched: the inputs do not follow the outputs.
    ASSERT_TRUE(player_.until([&] { return wizard.mode() == Wizard::CV_IN_FAILED; }, 30000))
        << wizard.mode();
    EXPECT_TRUE(player_.screenMatches("ui/cv_cal_failed"));
    player_.click(panel().backButton);
    EXPECT_TRUE(player_.until([&] { return wizard.mode() == Wizard::CV_OUT_CHECK; }));
}

}  // namespace
