// The calibration pages played on the running instrument: the service rows of the tuning menu
// open them; the manual page's step buttons choose voice and channel and the encoder's trim
// reaches the voice's trim DAC; the panel page takes the centre of every pot with a centre
// detent and every pot's minimum and maximum from the board's analogue inputs, saves them, and
// the panel pass then reads each pot by them;
// the wizard's VALUE encoder moves the CV output the board sees, and its automatic passes fail
// with nothing patched and pass with the board's CV cables in, a failed pass again when run
// once more with them; SOFT3 pressed on the board while the first pass measures never brings
// the pedal prompt before that pass has reported, and its failure is shown as its own.
#include <gtest/gtest.h>

#include <array>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "calibration/CalFile.h"
#include "calibration/Calibrator.h"
#include "elements/PanelState.h"
#include "platform/DataRoot.h"
#include "tests/app/Instrument.h"
#include "tests/app/PlayerRuns.h"
#include "tests/app/ScreenPlayer.h"
#include "tests/support/Sanitizers.h"
#include "ui/PylonUiMain.h"
#include "ui/UiScreenCvCal.h"
#include "ui/UiScreenManualCal.h"
#include "ui/UiScreenPanelCal.h"
#include "ui/UiScreenTuningMenu.h"

namespace {

using testsupport::Instrument;
using testsupport::ScreenPlayer;
using Menu = ui::UiScreenTuningMenu;
using Wizard = ui::UiScreenCvCal;

constexpr int MANUAL_PAGE = 31;
constexpr int PANEL_PAGE = 32;
constexpr int CV_WIZARD = 71;
constexpr int MENU_SCREEN = 60;
constexpr int PATCH_PAGE = 26;
constexpr int CV_OUT_1_WORD = 7;
constexpr int ENDLESS_WIPER_1 = 38;
constexpr int ENDLESS_WIPER_2 = 39;
// Pot readings: at rest, turned fully down (a little above 0) and fully up (short of the top).
constexpr int POT_CENTRE = 8191;
constexpr int POT_MIN = 300;
constexpr int POT_MAX = 13000;
constexpr float POT_FULL_SCALE = 16383.0f;

class CalibrationPagesPlayTest : public ::testing::Test {
  protected:
    void SetUp() override {
        if (!testsupport::playerRunsHere()) GTEST_SKIP() << testsupport::PLAYER_SKIPPED;
        ASSERT_TRUE(player_.started());
    }
    // A pass a failed test left waiting for captures of the standing board ends at once.
    void TearDown() override {
        instrument_.system().calibrator.requestStop();
        instrument_.system().calibrator.waitForThread();
    }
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
    // NEXT on the wizard (soft button 3) until it shows the mode.
    bool next(Wizard& wizard, Wizard::CvCalMode to) {
        player_.click(panel().soft3Button);
        return player_.untilOnPump([&] { return wizard.mode() == to; });
    }
    // Every point of the shown output step chosen once, then NEXT.
    bool choosePointsAndGoOn(Wizard& wizard, Wizard::CvCalMode to) {
        player_.click(panel().soft1Button);
        if (!player_.untilOnPump([&] { return wizard.selectedPoint() == 1; })) return false;
        player_.click(panel().soft2Button);
        if (!player_.untilOnPump([&] { return wizard.done(); })) return false;
        return next(wizard, to);
    }
    // The wizard opened and walked, every point chosen once, to the CV inputs' prompt; null
    // when a step did not come.
    Wizard* openAtCvInPrompt() {
        if (!player_.openServiceRow(Menu::CV_CALIBRATION, CV_WIZARD)) return nullptr;
        auto* wizard = static_cast<Wizard*>(player_.ui().screen(CV_WIZARD));
        if (!next(*wizard, Wizard::CV_OUT_1)) return nullptr;
        for (Wizard::CvCalMode mode :
             {Wizard::CV_OUT_2, Wizard::CV_OUT_CHECK, Wizard::CV_IN_PROMPT}) {
            if (!choosePointsAndGoOn(*wizard, mode)) return nullptr;
        }
        return wizard;
    }
    std::uint8_t trim(int voice, int channel) {
        auto& dac = engine().voices_.calibration_.voices[static_cast<std::size_t>(voice)].calDac;
        return std::atomic_ref<std::uint8_t>(dac[static_cast<std::size_t>(channel)]).load();
    }

    // What the board's input of a pot reads with the pot at a reading: the wheels travel a
    // third as far from their rest, and the mod wheel's input falls as the wheel rises.
    static int inputReading(int channel, int reading) {
        const int travel = reading - POT_CENTRE;
        if (channel == board::PITCH_WHEEL_CHANNEL) return POT_CENTRE + travel / 3;
        if (channel == board::MOD_WHEEL_CHANNEL) return POT_CENTRE - travel / 3;
        return reading;
    }
    // Every pot of the panel, turned through its own analogue input of the board.
    std::vector<int> potChannels() {
        std::vector<int> channels;
        for (const auto& entry : panel().timbrePotMap_) channels.push_back(entry.first);
        for (const auto& entry : panel().globalPotMap_) channels.push_back(entry.first);
        return channels;
    }
    PanelPotState& potState(int channel) {
        if (const auto g = panel().globalPotMap_.find(channel); g != panel().globalPotMap_.end())
            return *g->second;
        return *panel().timbrePotMap_.at(channel);
    }
    const KnobRange& potRange(int channel) {
        if (const auto g = panel().globalPotMap_.find(channel); g != panel().globalPotMap_.end())
            return g->second->range_;
        return panel().timbrePotMap_.at(channel)->range_;
    }
    // The value the panel pass gave a pot's element (timbre A's for a per-timbre pot).
    float potValue(int channel) {
        if (const auto g = panel().globalPotMap_.find(channel); g != panel().globalPotMap_.end())
            return g->second->value_;
        return panel().timbrePotMap_.at(channel)->valueA_;
    }
    bool hasDetent(int channel) { return potRange(channel).centreDetent != 0; }
    // A pot's reading: the one given, or for a pot without a centre detent its own when given.
    int readingOf(int channel, int reading, int freeReading) {
        return freeReading >= 0 && !hasDetent(channel) ? freeReading : reading;
    }
    void setAllPots(int reading, int freeReading = -1) {
        for (int channel : potChannels())
            instrument_.pot(channel, static_cast<std::uint16_t>(inputReading(
                                         channel, readingOf(channel, reading, freeReading))));
    }
    // Every pot's filtered reading has come to its input (from below it stops one short).
    bool potsSettled(int reading, int freeReading = -1) {
        for (int channel : potChannels()) {
            const int filtered = potState(channel).reading(potRange(channel));
            const int input = inputReading(channel, readingOf(channel, reading, freeReading));
            if (std::abs(filtered - input) > 1) return false;
        }
        return true;
    }
    bool allPotValuesAre(float value) {
        for (int channel : potChannels()) {
            if (potValue(channel) != value) return false;
        }
        return true;
    }

    // The file holds every voice's filter tables, a quarter of a million numbers: the sanitizer
    // build on a loaded machine takes tens of seconds to write it.
    bool calibrationFileWritten() {
        return player_.until(
            [&] { return std::filesystem::exists(platform::hostPath(calibration::CAL_FILE_PATH)); },
            120000);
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
    ASSERT_TRUE(player_.untilOnPump([&] { return page.voice() == 2; }));
    player_.click(panel().stepButton[9]);  // channel 1, "Osc 1 Tri"
    ASSERT_TRUE(player_.untilOnPump([&] { return page.channel() == 1; }));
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
    ASSERT_TRUE(calibrationFileWritten());
    player_.click(panel().backButton);
    ASSERT_TRUE(player_.screenBecomes(MENU_SCREEN));
    EXPECT_TRUE(player_.until([&] { return engine().voiceMode() == VoiceModes::Normal; }));
}

TEST_F(CalibrationPagesPlayTest, CvWizardMovesTheOutputAndAFailedPassAsksForTheCables) {
    ASSERT_TRUE(player_.openServiceRow(Menu::CV_CALIBRATION, CV_WIZARD));
    auto& wizard = *static_cast<Wizard*>(player_.ui().screen(CV_WIZARD));
    ASSERT_TRUE(next(wizard, Wizard::CV_OUT_1));
    // At -5 V the output word is at its top until the VALUE knob raises the -5 V point.
    ASSERT_TRUE(
        player_.until([&] { return instrument_.board().globalWord(0, CV_OUT_1_WORD) == 65535; }));
    turnValueKnobUp();
    ASSERT_TRUE(player_.untilOnPump([&] { return wizard.points(0)[0] > -1.0f; }));
    ASSERT_TRUE(
        player_.until([&] { return instrument_.board().globalWord(0, CV_OUT_1_WORD) < 65535; }));

    // Every point chosen once, on both outputs and the check, then the CV inputs' prompt.
    for (Wizard::CvCalMode mode : {Wizard::CV_OUT_2, Wizard::CV_OUT_CHECK, Wizard::CV_IN_PROMPT})
        ASSERT_TRUE(choosePointsAndGoOn(wizard, mode));
    EXPECT_TRUE(player_.screenMatches("ui/cv_cal_in_prompt"));
    player_.click(panel().soft2Button);
    // Nothing is patched: the inputs do not follow the outputs.
    ASSERT_TRUE(player_.untilOnPump([&] { return wizard.mode() == Wizard::CV_IN_FAILED; }, 30000))
        << player_.onPump([&] { return wizard.mode(); });
    EXPECT_TRUE(player_.screenMatches("ui/cv_cal_failed"));
    player_.click(panel().backButton);
    EXPECT_TRUE(player_.untilOnPump([&] { return wizard.mode() == Wizard::CV_OUT_CHECK; }));
}

TEST_F(CalibrationPagesPlayTest, CvWizardPassesWithTheCablesInAndSavesTheInputsPoints) {
    using Patch = platform::SimBoard::CvPatch;
    // What a patched input reads at -5 V, 0 V and +5 V through the board's cable.
    constexpr std::array<float, 3> CABLE_READINGS = {-0.966f, 0.004f, 0.974f};
    Wizard* opened = openAtCvInPrompt();
    ASSERT_NE(opened, nullptr);
    Wizard& wizard = *opened;

    // CV outputs 1 and 2 patched to CV inputs 1 and 2: the first pass goes on to the pedals.
    instrument_.board().setCvLoopback(Patch::CvInputs);
    player_.click(panel().soft2Button);
    ASSERT_TRUE(player_.untilOnPump([&] { return wizard.mode() == Wizard::PEDAL_PROMPT; }, 30000))
        << player_.onPump([&] { return wizard.mode(); });
    EXPECT_TRUE(player_.screenMatches("ui/cv_cal_pedal_prompt"));

    // Still patched to the CV inputs, the pedal inputs do not follow: the second pass fails.
    player_.click(panel().soft3Button);
    ASSERT_TRUE(player_.untilOnPump([&] { return wizard.mode() == Wizard::PEDAL_FAILED; }, 30000))
        << player_.onPump([&] { return wizard.mode(); });
    EXPECT_FALSE(std::filesystem::exists(platform::hostPath(calibration::CAL_FILE_PATH)));

    // Patched to the sustain and expression inputs, NEXT runs it again and it passes, saving
    // every input's points (the file write is slow in a loaded sanitizer build, see
    // calibrationFileWritten()).
    instrument_.board().setCvLoopback(Patch::PedalInputs);
    player_.click(panel().soft3Button);
    ASSERT_TRUE(player_.untilOnPump([&] { return wizard.mode() == Wizard::DONE; }, 120000))
        << player_.onPump([&] { return wizard.mode(); });
    EXPECT_TRUE(player_.screenMatches("ui/cv_cal_done"));
    auto saved = std::make_unique<CalibrationData>();
    calibration::readCalFile(*saved, {});
    for (std::size_t entry : {2u, 3u, 4u, 5u}) {  // CV in 1 and 2, sustain, expression
        const CvCalibration& c = saved->cv[entry];
        EXPECT_NEAR(c.low, CABLE_READINGS[0], 2e-4f) << entry;
        EXPECT_NEAR(c.centre, CABLE_READINGS[1], 2e-4f) << entry;
        EXPECT_NEAR(c.high, CABLE_READINGS[2], 2e-4f) << entry;
    }
    player_.click(panel().soft3Button);
    EXPECT_TRUE(player_.screenBecomes(PATCH_PAGE));
}

// SOFT3, hidden while the first pass runs, skips on to the pedal inputs. Pressed on the board
// while the pass measures, in the engine's calibration mode, it reaches the wizard, which keeps
// the running text until the pass has reported: a failed pass shows its own failure, one that
// passed the pedal prompt, and the pedal pass then runs and saves.
TEST_F(CalibrationPagesPlayTest, CvWizardSkippedDuringTheFirstPassWaitsForItsReport) {
    using Patch = platform::SimBoard::CvPatch;
    calibration::Calibrator& calibrator = instrument_.system().calibrator;
    Wizard* opened = openAtCvInPrompt();
    ASSERT_NE(opened, nullptr);
    Wizard& wizard = *opened;
    const auto shown = [&] {
        return player_.onPump([&] {
            return std::string(wizard.titleText()) + "|" + wizard.lineText(0) + "|" +
                   (wizard.lineShown(1) ? wizard.lineText(1) : "");
        });
    };
    // A prompt for other cables while a pass still measures, seen on any pump loop.
    bool promptWhileMeasuring = false;
    const auto firstPassReported = [&] {
        const Wizard::CvCalMode mode = wizard.mode();
        if (mode != Wizard::CV_IN_RUNNING && calibrator.running()) promptWhileMeasuring = true;
        return mode != Wizard::CV_IN_RUNNING;
    };
    // NEXT starts the first pass; SOFT3 is pressed and let go on the board while it measures.
    const auto runFirstPassAndSkip = [&]() -> ::testing::AssertionResult {
        player_.click(panel().soft2Button);
        // The board stands still: the pass waits for its captures.
        if (!player_.untilOnPump([&] { return wizard.mode() == Wizard::CV_IN_RUNNING; }, 5000,
                                 false))
            return ::testing::AssertionFailure() << "no first pass";
        if (!player_.until([&] { return engine().voiceMode() == VoiceModes::AutoCal; }))
            return ::testing::AssertionFailure() << "not in the calibration mode";
        instrument_.step(2);
        player_.click(panel().soft3Button);
        if (!calibrator.running()) return ::testing::AssertionFailure() << "the pass ended";
        if (panel().soft3Button.isChanged())
            return ::testing::AssertionFailure() << "the engine held SOFT3 back";
        player_.waitForPumpLoops(3);
        const std::string running = shown();
        if (running != "CV In Calibration|Running...|")
            return ::testing::AssertionFailure() << "shown while measuring: " << running;
        if (!player_.untilOnPump(firstPassReported, 30000))
            return ::testing::AssertionFailure() << "the first pass never reported";
        return ::testing::AssertionSuccess();
    };

    // Nothing patched: the first pass fails, and the wizard says so, for the CV inputs.
    ASSERT_TRUE(runFirstPassAndSkip());
    EXPECT_FALSE(promptWhileMeasuring);
    EXPECT_EQ(player_.onPump([&] { return wizard.mode(); }), Wizard::CV_IN_FAILED);
    EXPECT_EQ(shown(),
              "!!CALIBRATION FAILED!!|Connect CV Out 1/2 To CV In 1/2|"
              "Check Cabling and Press 'Next' To Retry");
    EXPECT_TRUE(player_.screenMatches("ui/cv_cal_failed"));

    // Patched to the CV inputs, NEXT runs it again; skipped again, the pedal prompt comes only
    // once the pass has passed, and stays.
    instrument_.board().setCvLoopback(Patch::CvInputs);
    ASSERT_TRUE(runFirstPassAndSkip());
    EXPECT_FALSE(promptWhileMeasuring);
    ASSERT_EQ(player_.onPump([&] { return wizard.mode(); }), Wizard::PEDAL_PROMPT);
    EXPECT_EQ(calibrator.status_.load(), calibration::CAL_PASSED);
    EXPECT_TRUE(player_.screenMatches("ui/cv_cal_pedal_prompt"));
    EXPECT_FALSE(std::filesystem::exists(platform::hostPath(calibration::CAL_FILE_PATH)));

    // Re-patched to the pedal inputs, NEXT runs the second pass, which passes and saves.
    instrument_.board().setCvLoopback(Patch::PedalInputs);
    player_.click(panel().soft3Button);
    ASSERT_TRUE(player_.untilOnPump([&] { return wizard.mode() == Wizard::DONE; }, 120000))
        << player_.onPump([&] { return wizard.mode(); });
    EXPECT_TRUE(std::filesystem::exists(platform::hostPath(calibration::CAL_FILE_PATH)));
}

TEST_F(CalibrationPagesPlayTest, PanelPageCalibratesEveryPotFromTheBoardsInputs) {
    using Page = ui::UiScreenPanelCal;
    ASSERT_TRUE(player_.openServiceRow(Menu::PANEL_CALIBRATION, PANEL_PAGE));
    const auto& page = *static_cast<Page*>(player_.ui().screen(PANEL_PAGE));
    ASSERT_EQ(potChannels().size(), player_.onPump([&] { return page.pots().size(); }))
        << "the page judges every pot";
    // Soft button 0 pressed until the page takes it.
    const auto press = [&](int nextStep, int limitMs = 2000) {
        for (int tries = 0; tries < 3; ++tries) {
            player_.click(panel().soft0Button);
            if (instrument_.lookOnPump([&] { return page.step() == nextStep; }, limitMs))
                return true;
        }
        return false;
    };
    // The pots turned to a reading, awaited until the page's sweep finds every one in place.
    const auto turnAll = [&](int reading, int freeReading = -1) {
        setAllPots(reading, freeReading);
        return player_.untilOnPump(
            [&] { return potsSettled(reading, freeReading) && page.ready(); }, 20000);
    };

    EXPECT_FALSE(player_.onPump([&] { return page.ready(); }))
        << "no sweep has found the pots centred yet";
    // Only the pots with a centre detent are asked to their middle; the others, turned down,
    // keep the centres they had.
    std::map<int, float> centresBefore;
    for (int channel : potChannels()) centresBefore[channel] = potState(channel).calCentre_;
    ASSERT_TRUE(turnAll(POT_CENTRE, POT_MIN));
    ASSERT_TRUE(press(Page::SET_MIN));
    ASSERT_TRUE(turnAll(POT_MIN));
    ASSERT_TRUE(press(Page::SET_MAX));
    ASSERT_TRUE(turnAll(POT_MAX));
    ASSERT_TRUE(press(Page::STORE));
    // STORE writes the calibration file on the pump, slow in a loaded sanitizer build.
    ASSERT_TRUE(press(Page::COMPLETE, 120000));
    ASSERT_TRUE(calibrationFileWritten());
    EXPECT_TRUE(player_.screenMatches("ui/panel_cal_complete"));

    // The file holds every pot's three points as the board's inputs read them; the mod wheel's
    // minimum lies above its maximum.
    struct Points {
        RelaxedWord<float> min{-1.0f}, mid{-1.0f}, max{-1.0f};
    };
    std::map<int, Points> points;
    calibration::PanelCalibration refs;
    for (const auto& entry : panel().timbrePotMap_) {
        Points& p = points[entry.first];
        refs.timbral[entry.first] = {&p.min, &p.mid, &p.max};
    }
    for (const auto& entry : panel().globalPotMap_) {
        Points& p = points[entry.first];
        refs.global[entry.first] = {&p.min, &p.mid, &p.max};
    }
    auto data = std::make_unique<CalibrationData>();
    calibration::readCalFile(*data, refs);
    // From below a pot's filter stops one count short.
    constexpr float ONE_COUNT = 1.5f / POT_FULL_SCALE;
    for (const auto& [channel, p] : points) {
        if (hasDetent(channel)) {
            EXPECT_NEAR(p.mid,
                        static_cast<float>(inputReading(channel, POT_CENTRE)) / POT_FULL_SCALE,
                        ONE_COUNT)
                << channel;
        } else {
            EXPECT_EQ(p.mid, centresBefore.at(channel)) << channel;
        }
        EXPECT_NEAR(p.min, static_cast<float>(inputReading(channel, POT_MIN)) / POT_FULL_SCALE,
                    ONE_COUNT)
            << channel;
        EXPECT_NEAR(p.max, static_cast<float>(inputReading(channel, POT_MAX)) / POT_FULL_SCALE,
                    ONE_COUNT)
            << channel;
    }
    EXPECT_GT(points.at(board::MOD_WHEEL_CHANNEL).min, points.at(board::MOD_WHEEL_CHANNEL).max);

    // EXIT leaves through the menu; the panel pass now reads every pot by its own points: at
    // the minimum and maximum the board's inputs read, each element reaches its ends.
    player_.click(panel().soft0Button);
    ASSERT_TRUE(player_.screenBecomes(MENU_SCREEN));
    setAllPots(POT_MIN);
    EXPECT_TRUE(player_.until([&] { return allPotValuesAre(0.0f); }, 10000));
    setAllPots(POT_MAX);
    EXPECT_TRUE(player_.until([&] { return allPotValuesAre(1.0f); }, 10000));
    for (int channel : potChannels()) EXPECT_EQ(potValue(channel), 1.0f) << channel;
}

}  // namespace
