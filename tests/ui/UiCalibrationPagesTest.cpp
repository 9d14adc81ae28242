// The manual-calibration and panel-calibration pages, entered from the tuning menu's service
// rows over an engine object that is not started: voice and channel choice with their lights,
// the trim value and its limits, the file saved and reloaded, the pot sweep that makes a step
// ready, the steps' captures and the way back through the system menu.
#include <gtest/gtest.h>

#include <filesystem>
#include <stdexcept>
#include <string>

#include "calibration/CalFile.h"
#include "platform/DataRoot.h"
#include "tests/support/ReferenceImage.h"
#include "tests/support/RefusedFile.h"
#include "tests/ui/UiMainFixture.h"
#include "ui/UiDisplay.h"
#include "ui/UiScreenManualCal.h"
#include "ui/UiScreenPanelCal.h"
#include "ui/UiScreenTuningMenu.h"

namespace {

using ui::UiScreenManualCal;
using ui::UiScreenPanelCal;
using Menu = ui::UiScreenTuningMenu;

// Takes both calibration pages from the tuning menu's service rows through their work and back
// out. The manual page edits one trim byte at a time through the manualCalValue control, and the
// panel page goes through SET_MID, SET_MIN, SET_MAX, STORE and COMPLETE. Pot readings are planted
// in the filter state, and the page must then be updated once for each pot before it can call a
// step ready. Both pages save to the same calibration file, which some tests block to see how a
// failed write is handled.
constexpr int MENU_SCREEN = 60;
constexpr int PATCH_MODE = 1;

class UiCalibrationPagesTest : public uitest::UiMainWithEngineTest {
  protected:
    void SetUp() override {
        UiMainWithEngineTest::SetUp();
        // The host's data root need not have this directory yet; the call does nothing if it is
        // already there.
        std::filesystem::create_directories(platform::hostPath("/mnt/nv_data"));
    }
    // As the player does: the tuning menu's service row (the reveal gesture is tested with the
    // menu).
    void enterFromTuningMenu(Menu::Row row) {
        ui_->showScreen(61);
        auto& menu = *static_cast<Menu*>(ui_->screen(61));
        menu.list().row(row)->activate();
    }
    UiScreenManualCal& manual() { return *static_cast<UiScreenManualCal*>(ui_->screen(31)); }
    UiScreenPanelCal& panelCal() { return *static_cast<UiScreenPanelCal*>(ui_->screen(32)); }
    // Gives a reference to the live calibration byte, so a test can change it without the page's
    // knowledge. The manualCalValue control takes the new byte when a voice or channel is chosen
    // or the file is reloaded.
    std::uint8_t& trimByte(int voice, int channel) {
        return engine_->voices_.calibration_.voices[static_cast<std::size_t>(voice)]
            .calDac[static_cast<std::size_t>(channel)];
    }
    // Every pot of the page judged at a reading (0..16383): the mod wheel, which reads the
    // other way, at the mirrored place.
    void setAllPots(int reading) {
        // A negative wheel factor marks the pot that reads backwards. For a reading of 100 it is
        // planted at 16283, so that it is judged low together with the others.
        for (const UiScreenPanelCal::Pot& pot : panelCal().pots())
            setPot(pot, pot.wheel < 0 ? 16383 - reading : reading);
    }
    static void setPot(const UiScreenPanelCal::Pot& pot, int reading) {
        // The filter keeps its value with smoothingShift extra low bits, so the reading is shifted
        // up to match. With a shift of 4, for example, 100 would be planted as 1600.
        pot.state->rawFiltered_ = reading << pot.range->potFilter.smoothingShift;
    }
    void sweep() {
        // Each update judges one pot, so a whole sweep takes as many calls as there are pots.
        for (std::size_t i = 0; i < panelCal().pots().size(); ++i) panelCal().update();
    }
    static bool fileSaved() {
        // True for a real file only; a directory of the same name does not count as saved.
        return std::filesystem::is_regular_file(platform::hostPath(calibration::CAL_FILE_PATH));
    }
    // The first pot of the page with and without a centre detent (wheels aside).
    const UiScreenPanelCal::Pot& firstPot(bool detent) {
        for (const auto& pot : panelCal().pots()) {
            if ((pot.range->centreDetent != 0) == detent && pot.wheel == 0) return pot;
        }
        // The function returns a reference, so with no matching pot it has nothing to give back
        // and throws, which fails the test.
        throw std::logic_error("no such pot");
    }
    // Going back on the screen alone could leave the engine in calibration, so the UI mode and the
    // voice mode are checked along with it.
    void expectBackOnTheMenu() {
        EXPECT_EQ(ui_->currentScreen(), MENU_SCREEN);
        EXPECT_EQ(ui_->currentMode(), PATCH_MODE);
        EXPECT_EQ(engine_->voiceMode(), VoiceModes::Normal);
    }
};

TEST_F(UiCalibrationPagesTest, ManualPageChoosesVoiceAndChannelAndPutsTheEngineInCalibration) {
    enterFromTuningMenu(Menu::MANUAL_CALIBRATION);
    ASSERT_EQ(ui_->currentScreen(), 31);
    EXPECT_EQ(ui_->currentMode(), UiScreenManualCal::MODE);
    EXPECT_EQ(engine_->voiceMode(), VoiceModes::CvCal);
    // The encoder is pointed at the trim control, so turning it edits the trim. On entry that
    // control holds the default of channel 0.
    EXPECT_EQ(engine_->encoderTarget_.load(), &panel_->manualCalValue);
    EXPECT_EQ(panel_->manualCalValue.value_, DEFAULT_CAL_DAC[0]);

    // Button 12: channel 4 on every voice; button 3: voice 3 alone sounds.
    trimByte(3, 4) = 201;
    // Step 12 chooses channel 4, which is 12 - 8, while step 3 chooses a voice. The two choices
    // are kept apart, so the voice press must not disturb the channel.
    manual().pressProgStep(12);
    manual().pressProgStep(3);
    for (const VoiceCalRequest& r : engine_->service_.requests_) EXPECT_EQ(r.calKind_, 4u);
    for (int v = 0; v < ENGINE_VOICES; ++v)
        EXPECT_EQ(engine_->service_.requests_[static_cast<std::size_t>(v)].calOutputOn_, v == 3);
    EXPECT_EQ(engine_->service_.manualCalVoice_.load(), 3);
    EXPECT_EQ(panel_->manualCalValue.value_, 201) << "the trim value follows the choice";
    ui_->pumpOnce();
    // Two lights are on together, step 3 for the voice and step 12 for the channel, and the other
    // fourteen must be dark.
    for (int i = 0; i < 16; ++i)
        EXPECT_EQ(panel_->stepButton[static_cast<std::size_t>(i)].ledLevel_.load(),
                  i == 3 || i == 12 ? 127 : 0)
            << i;
    EXPECT_STREQ(manual().labelText(UiScreenManualCal::VOICE), "3");
    EXPECT_STREQ(manual().labelText(UiScreenManualCal::CHANNEL), "Mod Osc Sine");
    EXPECT_STREQ(manual().labelText(UiScreenManualCal::VALUE), "201");
    ui::refreshDisplayNow();
    EXPECT_TRUE(testsupport::matchesReference(platform::framebuffer(), "ui/manual_cal"));

    // Back: through the system menu to the patch page, the engine in normal play.
    manual().onBack();
    expectBackOnTheMenu();
    for (GlobalPanelToggle* b :
         {&panel_->progBankButton, &panel_->progPatchButton, &panel_->progStepButton})
        EXPECT_EQ(b->ledLevel_.load(), 0);
}

TEST_F(UiCalibrationPagesTest, ManualTrimStopsAtItsEndsAndShiftTakesTenfoldSteps) {
    enterFromTuningMenu(Menu::MANUAL_CALIBRATION);
    struct Case {
        int start;
        bool plus;
        int expected;
    };
    for (const Case c :
         {Case{255, true, 255}, Case{0, false, 0}, Case{100, true, 101}, Case{100, false, 99}}) {
        panel_->manualCalValue.setIntValue(c.start);
        // Clears the flag that setting the start value may have raised, so isChanged() below
        // speaks for the button press alone. 255 plus one stays 255 and unchanged, while 100
        // becomes 101 and is marked changed.
        panel_->manualCalValue.clearChanged();
        if (c.plus) {
            manual().onSoftButton1Press();
        } else {
            manual().onSoftButton0Press();
        }
        EXPECT_EQ(panel_->manualCalValue.value_, c.expected) << c.start;
        EXPECT_EQ(panel_->manualCalValue.isChanged(), c.start != c.expected)
            << "the engine writes a changed trim only";
    }
    panel_->shiftButton.state_ = 1;
    // The page turns the shift state into the control's step_ here, so it is called after each
    // change of the shift button. An increment of 0.25 counts as one step: 100 goes to 110 with
    // shift held, then 110 goes to 111 without it.
    manual().updatePage();
    EXPECT_EQ(panel_->manualCalValue.step_, 10.0f);
    panel_->manualCalValue.setIntValue(100);
    panel_->manualCalValue.increment(0.25f);
    EXPECT_EQ(panel_->manualCalValue.value_, 110);
    panel_->shiftButton.state_ = 0;
    manual().updatePage();
    panel_->manualCalValue.increment(0.25f);
    EXPECT_EQ(panel_->manualCalValue.value_, 111);
}

TEST_F(UiCalibrationPagesTest, ManualSaveWritesTheFileAndReloadTakesItBack) {
    enterFromTuningMenu(Menu::MANUAL_CALIBRATION);
    trimByte(0, 0) = 77;
    manual().onSavePress();
    EXPECT_STREQ(manual().labelText(UiScreenManualCal::STATUS), "SAVED CALIBRATIONS TO DISK.");
    ASSERT_TRUE(std::filesystem::exists(platform::hostPath(calibration::CAL_FILE_PATH)));
    // Changes the byte in memory only. The reload must bring back the 77 that was saved and show
    // it in the control too.
    trimByte(0, 0) = 12;
    manual().onSoftButton2Press();
    EXPECT_EQ(trimByte(0, 0), 77);
    EXPECT_EQ(panel_->manualCalValue.value_, 77);
    // The status clears on the next show.
    ui_->showScreen(26);
    ui_->showScreen(31);
    EXPECT_STREQ(manual().labelText(UiScreenManualCal::STATUS), "");
}

TEST_F(UiCalibrationPagesTest, ManualSaveTheCardRefusesSaysSoAndKeepsTheOldFile) {
    // Makes writes to the calibration path fail until release() is called; untouched() then tells
    // whether what stood there before is still the same.
    testsupport::RefusedFile refused(calibration::CAL_FILE_PATH);
    enterFromTuningMenu(Menu::MANUAL_CALIBRATION);
    manual().onSavePress();
    EXPECT_STREQ(manual().labelText(UiScreenManualCal::STATUS), "!!CALIBRATION FAILED!!");
    EXPECT_TRUE(refused.untouched());
    ui_->pumpOnce();
    ui::refreshDisplayNow();
    EXPECT_TRUE(
        testsupport::matchesReference(platform::framebuffer(), "ui/manual_cal_save_failed"));

    // The card takes it again: saved.
    refused.release();
    // The same press must now succeed with nothing done in between, so a failed save may not leave
    // the page blocked.
    manual().onSavePress();
    EXPECT_STREQ(manual().labelText(UiScreenManualCal::STATUS), "SAVED CALIBRATIONS TO DISK.");
    EXPECT_TRUE(fileSaved());
}

TEST_F(UiCalibrationPagesTest, EnteringThePanelPageTakesTheCentresOfTheDetentPotsOnly) {
    const UiScreenPanelCal::Pot& detent = firstPot(true);
    const UiScreenPanelCal::Pot& free = firstPot(false);
    // Planted before the page is entered, because entering is what takes the centres. The detent
    // pot's 7000 becomes 7000 / 16383, about 0.427.
    setPot(detent, 7000);
    setPot(free, 3000);
    // Copied before entry, as the state it comes from is what the page might change.
    const float freeCentre = free.state->calCentre_;
    enterFromTuningMenu(Menu::PANEL_CALIBRATION);
    ASSERT_EQ(ui_->currentScreen(), 32);
    EXPECT_FLOAT_EQ(detent.state->calCentre_, 7000.0f / 16383.0f) << detent.name;
    EXPECT_EQ(free.state->calCentre_, freeCentre) << free.name;
}

TEST_F(UiCalibrationPagesTest, PanelStoreTheCardRefusesStaysAtStoreAndSaysSo) {
    enterFromTuningMenu(Menu::PANEL_CALIBRATION);
    // One reading for each capture step: the middle, near the bottom and near the top. The sweep
    // has to come between planting and pressing, since a press while not ready does nothing.
    for (int reading : {8191, 100, 16000}) {
        setAllPots(reading);
        sweep();
        panelCal().onSoftButton0Press();
    }
    ASSERT_EQ(panelCal().step(), UiScreenPanelCal::STORE);
    testsupport::RefusedFile refused(calibration::CAL_FILE_PATH);
    panelCal().onSoftButton0Press();
    // A failed write must not move on to COMPLETE. The captured values stay, the title reports the
    // failure and the same button tries again; after a successful write the title returns to
    // normal.
    EXPECT_EQ(panelCal().step(), UiScreenPanelCal::STORE);
    EXPECT_STREQ(panelCal().titleText(), "!!CALIBRATION FAILED!!");
    EXPECT_STREQ(panelCal().instructionText(), "Press 'Store' to Save Panel Calibration");
    EXPECT_EQ(panelCal().softButtonText(0), 889) << "Store, to try again";
    EXPECT_TRUE(refused.untouched());
    ui::refreshDisplayNow();
    EXPECT_TRUE(testsupport::matchesReference(platform::framebuffer(), "ui/panel_cal_save_failed"));

    refused.release();
    panelCal().onSoftButton0Press();
    EXPECT_EQ(panelCal().step(), UiScreenPanelCal::COMPLETE);
    EXPECT_STREQ(panelCal().titleText(), "Panel Calibration");
    EXPECT_TRUE(fileSaved());
}

TEST_F(UiCalibrationPagesTest, PanelReadingsJudgedByStep) {
    // The limits belong to both neighbouring ranges: 4095 passes as low and as middle, 12285 as
    // middle and as high, and one count further fails. In these cases needsCentre matters only for
    // SET_MID, where a pot without a centre passes even at 0. STORE and COMPLETE judge no
    // position.
    struct Case {
        int step;
        int reading;
        bool needsCentre;
        bool inPlace;
    };
    const Case cases[] = {
        {UiScreenPanelCal::SET_MID, 0, false, true},  // a pot without a centre counts as set
        {UiScreenPanelCal::SET_MID, 4094, true, false},
        {UiScreenPanelCal::SET_MID, 4095, true, true},
        {UiScreenPanelCal::SET_MID, 12285, true, true},
        {UiScreenPanelCal::SET_MID, 12286, true, false},
        {UiScreenPanelCal::SET_MIN, 4095, true, true},
        {UiScreenPanelCal::SET_MIN, 4096, false, false},
        {UiScreenPanelCal::SET_MAX, 12284, true, false},
        {UiScreenPanelCal::SET_MAX, 12285, false, true},
        {UiScreenPanelCal::STORE, 0, true, true},
        {UiScreenPanelCal::COMPLETE, 9000, true, true},
    };
    for (const Case& c : cases)
        EXPECT_EQ(UiScreenPanelCal::inPlace(c.step, c.reading, c.needsCentre), c.inPlace)
            << c.step << " " << c.reading;
}

TEST_F(UiCalibrationPagesTest, WheelsCountTenThirdsOfTheirDeviationTheModWheelReversed) {
    const auto& pots = panelCal().pots();
    ASSERT_EQ(pots.size(), 60u) << "every pot of both tables found by its name";
    const UiScreenPanelCal::Pot* pitch = nullptr;
    const UiScreenPanelCal::Pot* mod = nullptr;
    for (const auto& pot : pots) {
        if (std::string(pot.name) == "PITCH WHEEL") pitch = &pot;
        if (std::string(pot.name) == "MOD WHEEL") mod = &pot;
    }
    ASSERT_NE(pitch, nullptr);
    ASSERT_NE(mod, nullptr);
    // The distance from 8191 is multiplied by ten thirds, so 300 counts as 1000 and gives 9191. At
    // 16383 the distance of 8192 would count as about 27300 and is held at the end of the range.
    // The mod wheel's distance is subtracted: 300 above rest gives 7191, and a raw 0 gives 16383.
    setPot(*pitch, 8191);
    EXPECT_EQ(UiScreenPanelCal::judgedReading(*pitch), 8191) << "at rest: the centre";
    setPot(*pitch, 8191 + 300);
    EXPECT_EQ(UiScreenPanelCal::judgedReading(*pitch), 8191 + 1000);
    setPot(*pitch, 16383);
    EXPECT_EQ(UiScreenPanelCal::judgedReading(*pitch), 16383) << "limited to the range";
    setPot(*mod, 8191 + 300);
    EXPECT_EQ(UiScreenPanelCal::judgedReading(*mod), 8191 - 1000) << "the other way";
    setPot(*mod, 0);
    EXPECT_EQ(UiScreenPanelCal::judgedReading(*mod), 16383);
}

TEST_F(UiCalibrationPagesTest, PanelStepsWaitForAWholeSweepWithEveryPotInPlace) {
    enterFromTuningMenu(Menu::PANEL_CALIBRATION);
    ASSERT_EQ(ui_->currentScreen(), 32);
    EXPECT_EQ(ui_->currentMode(), UiScreenPanelCal::MODE);
    EXPECT_STREQ(panelCal().instructionText(), "Set required knobs to mid - press 'Set Mid'");
    EXPECT_EQ(panelCal().softButtonText(0), 895) << "Not Ready";

    // Every pot centred but one without a centre at its minimum: ready after one sweep.
    setAllPots(8191);
    const UiScreenPanelCal::Pot* noCentre = nullptr;
    // The loop has no break, so it ends with the last pot that has no detent and is not a wheel,
    // where firstPot() takes the first.
    for (const auto& pot : panelCal().pots()) {
        if (pot.range->centreDetent == 0 && pot.wheel == 0) noCentre = &pot;
    }
    ASSERT_NE(noCentre, nullptr);
    setPot(*noCentre, 0);
    // Runs one update fewer than there are pots, 59 for 60. Readiness is decided only when the
    // last pot closes the sweep, so the page must not be ready yet.
    for (std::size_t i = 0; i + 1 < panelCal().pots().size(); ++i) panelCal().update();
    EXPECT_FALSE(panelCal().ready()) << "not before the sweep's end";
    panelCal().update();
    EXPECT_TRUE(panelCal().ready());
    EXPECT_EQ(panelCal().softButtonText(0), 887) << "Set Mid";
    // A pot's mark in the picture lies at five pixels per column and two per row.
    EXPECT_EQ(panelCal().pixel(5 * noCentre->column, 2 * noCentre->row),
              UiScreenPanelCal::IN_PLACE);

    // Set Mid takes the centres of the pots asked to their middle, those with a detent; the
    // others keep theirs. The minimum step is not ready until a sweep says so.
    const float noCentreBefore = noCentre->state->calCentre_;
    panelCal().onSoftButton0Press();
    EXPECT_EQ(panelCal().step(), UiScreenPanelCal::SET_MIN);
    EXPECT_EQ(noCentre->state->calCentre_, noCentreBefore);
    EXPECT_FLOAT_EQ(firstPot(true).state->calCentre_, 8191.0f / 16383.0f);
    EXPECT_EQ(panelCal().softButtonText(0), 895);
    panelCal().onSoftButton0Press();
    EXPECT_EQ(panelCal().step(), UiScreenPanelCal::SET_MIN) << "a press while not ready";

    // One pot left short of its minimum: the sweep stays not ready and its pixel is bright.
    setAllPots(100);
    const UiScreenPanelCal::Pot& stuck = panelCal().pots()[5];
    // 9000 is above the low limit of 4095. This one pot must hold back the whole sweep, although
    // the others are in place.
    setPot(stuck, 9000);
    sweep();
    EXPECT_FALSE(panelCal().ready());
    EXPECT_EQ(panelCal().pixel(5 * stuck.column, 2 * stuck.row), UiScreenPanelCal::OUT_OF_PLACE);
    EXPECT_EQ(panelCal().pixel(5 * noCentre->column, 2 * noCentre->row),
              UiScreenPanelCal::IN_PLACE);
    setPot(stuck, 100);
    sweep();
    ASSERT_TRUE(panelCal().ready());
    panelCal().onSoftButton0Press();
    // Limits are stored as fractions of the full range: 100 / 16383 is about 0.006, and the 16000
    // captured later is about 0.977.
    EXPECT_FLOAT_EQ(stuck.state->calLow_, 100.0f / 16383.0f);

    setAllPots(16000);
    sweep();
    panelCal().onSoftButton0Press();
    EXPECT_EQ(panelCal().step(), UiScreenPanelCal::STORE);
    EXPECT_FLOAT_EQ(stuck.state->calHigh_, 16000.0f / 16383.0f);
    EXPECT_STREQ(panelCal().instructionText(), "Press 'Store' to Save Panel Calibration");
    ui::refreshDisplayNow();
    EXPECT_TRUE(testsupport::matchesReference(platform::framebuffer(), "ui/panel_cal_store"));

    // Back goes a step back; Store writes the file; EXIT leaves through the menu.
    panelCal().onBack();
    EXPECT_EQ(panelCal().step(), UiScreenPanelCal::SET_MAX);
    // Going back to SET_MAX requires a fresh sweep before the button works. The pots still stand
    // at 16000, so one sweep is enough; the first press captures the maximum again and the second
    // stores the file.
    sweep();
    panelCal().onSoftButton0Press();
    panelCal().onSoftButton0Press();
    EXPECT_EQ(panelCal().step(), UiScreenPanelCal::COMPLETE);
    EXPECT_TRUE(std::filesystem::exists(platform::hostPath(calibration::CAL_FILE_PATH)));
    EXPECT_EQ(panelCal().softButtonText(0), 41) << "EXIT";
    panelCal().onSoftButton0Press();
    expectBackOnTheMenu();

    // Every entry starts at the first step.
    enterFromTuningMenu(Menu::PANEL_CALIBRATION);
    EXPECT_EQ(panelCal().step(), UiScreenPanelCal::SET_MID);
    // Soft button 3 leaves from the first step, without going through the others.
    panelCal().onSoftButton3Press();
    expectBackOnTheMenu();
}

}  // namespace
