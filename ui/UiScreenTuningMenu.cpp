/*
 * Fills the tuning menu with rows that start tunings, calibrations, tests and the log export.
 * Seven service rows are built hidden and appear when soft buttons 0 and 3 are held together.
 * rowIndex_ ties each Row to its place in the list, so addRows must have run before rowShown,
 * reveal or update use it. The export runs in the calibrator's thread, and update polls for its
 * outcome and refreshes the temperature row.
 */
#include "ui/UiScreenTuningMenu.h"

#include <cstdio>

#include "calibration/Calibrator.h"
#include "elements/PanelState.h"
#include "ui/PylonUiMain.h"
#include "ui/UiProgressBar.h"
#include "ui/UiScreenTuning.h"
#include "ui/text/Localizer.h"

namespace ui {
namespace {

constexpr int TUNING_SCREEN = 69;
constexpr int EXPORTING = 1034;
constexpr int EXPORT_SUCCESS = 1039;
constexpr int EXPORT_FAILED = 1040;
constexpr int MANUAL_CAL_SCREEN = 31;
constexpr int PANEL_CAL_SCREEN = 32;
constexpr int MANUAL_CAL_MODE = 6;
constexpr int PANEL_CAL_MODE = 7;
constexpr std::array<UiScreenTuningMenu::Row, UiScreenTuningMenu::SERVICE_ROWS> SERVICE = {
    UiScreenTuningMenu::START_TUNING,       UiScreenTuningMenu::START_AUTOCAL,
    UiScreenTuningMenu::START_TUNE_AND_CAL, UiScreenTuningMenu::CLOCK_TEST,
    UiScreenTuningMenu::CV_CALIBRATION,     UiScreenTuningMenu::PANEL_CALIBRATION,
    UiScreenTuningMenu::MANUAL_CALIBRATION};

bool held(const GlobalPanelToggle& button) {
    return button.buttonDown_ != 0;
}

}  // namespace

UiScreenTuningMenu::UiScreenTuningMenu(const ui_screen_construction_args_t& args,
                                       calibration::Calibrator* calibrator)
    : UiScreenMoreBase(args, TITLE_TEXT), calibrator_(calibrator) {
    // Gives the buffer a valid text before addRows passes its address to the temperature row.
    std::snprintf(temperature_.data(), temperature_.size(), "VOICE TEMP: unknown");
}

void UiScreenTuningMenu::addRows(std::span<const char* const> /*rowNames*/) {
    rowIndex_[QUICK_TUNE] = addButtonRow(1024, [this] {
        if (tuningScreen_ == nullptr) return;
        // The tuning screen outlives each visit and keeps its flags, so both are set every time.
        // This must come before show, because showing the screen starts the tuner.
        tuningScreen_->quickTune_ = true;
        tuningScreen_->calibrateAfter_ = false;
        show(TUNING_SCREEN);
    });
    rowIndex_[START_TUNING] = addButtonRow(1022, [this] { show(47); });
    rowIndex_[START_AUTOCAL] = addButtonRow(1023, [this] { show(48); });
    rowIndex_[START_TUNE_AND_CAL] = addButtonRow(1047, [this] { show(49); });
    rowIndex_[EXPORT_LOG] = addButtonRow(1033, [this] { startExport(); });
    // Without a panel state there is no such row and the index is -1. GLOBAL_TUNE is not in
    // SERVICE, so the hide and reveal loops do not meet that value.
    rowIndex_[GLOBAL_TUNE] = panelState_ != nullptr ? addParamRow(&panelState_->globalTune) : -1;
    // The row is given the member buffer itself, which update rewrites in place; pressing the row
    // does nothing.
    rowIndex_[TEMPERATURE] = addButtonRow(temperature_.data(), [] {});
    rowIndex_[CLOCK_TEST] = addButtonRow(918, [this] { show(72); });
    rowIndex_[CV_CALIBRATION] = addButtonRow(896, [this] { show(71); });
    rowIndex_[PANEL_CALIBRATION] =
        addButtonRow(885, [this] { enterCalibrationPage(PANEL_CAL_SCREEN, PANEL_CAL_MODE); });
    rowIndex_[MANUAL_CALIBRATION] =
        addButtonRow(884, [this] { enterCalibrationPage(MANUAL_CAL_SCREEN, MANUAL_CAL_MODE); });
    // Has to come last, when the indices of all service rows are known.
    for (Row row : SERVICE) list().hideRow(rowIndex_[row]);
}

bool UiScreenTuningMenu::rowShown(int row) const {
    const int index = rowIndex_[static_cast<std::size_t>(row)];
    lv_obj_t* object = list_->rowObject(static_cast<unsigned>(index));
    return object != nullptr && !lv_obj_has_flag(object, LV_OBJ_FLAG_HIDDEN);
}

void UiScreenTuningMenu::show(int screen) {
    if (uiMain_ != nullptr) uiMain_->showScreen(screen);
}

void UiScreenTuningMenu::reveal() {
    revealed_ = true;
    for (Row row : SERVICE) {
        setShown(list_->rowObject(static_cast<unsigned>(rowIndex_[row])), true);
    }
}

// Together with the handler of button 3 this accepts the two buttons in either order: whichever is
// pressed second finds the other one held.
void UiScreenTuningMenu::onSoftButton0Press() {
    if (panelState_ != nullptr && held(panelState_->soft3Button)) reveal();
}

void UiScreenTuningMenu::onSoftButton3Press() {
    if (panelState_ != nullptr && held(panelState_->soft0Button)) reveal();
}

void UiScreenTuningMenu::startExport() {
    // If the thread does not start, no popup appears and exportPending_ stays false, so update
    // does not wait for a result.
    if (calibrator_ == nullptr || !calibrator_->launchThread(calibration::MODE_EXPORT)) return;
    setPopupText(localizer_ != nullptr ? localizer_->lookup(EXPORTING) : "");
    exportPending_ = true;
}

// The order matters: the page homePage() gives is left before the mode changes, and the page of
// the new mode is entered after it.
void UiScreenTuningMenu::enterCalibrationPage(int screen, int mode) {
    if (uiMain_ == nullptr) return;
    uiMain_->showScreen(screen);
    uiMain_->setPageLeds(-1);
    if (UiScreenProgBase* home = uiMain_->homePage()) home->leavePage();
    uiMain_->setCurrentMode(mode);
    if (UiScreenProgBase* page = uiMain_->modeScreen(mode)) page->enterPage();
}

void UiScreenTuningMenu::update() {
    if (panelState_ != nullptr) {
        std::snprintf(temperature_.data(), temperature_.size(), "VOICE TEMP: %2.1f C",
                      static_cast<double>(panelState_->temperature.reading()));
        list_->row(rowIndex_[TEMPERATURE])->relocalize();
    }
    if (exportPending_ && calibrator_ != nullptr && uiMain_ != nullptr) {
        const int status = calibrator_->exportStatus_.load();
        // 4 ends the export with the success popup and 5 with the failure popup; any other value
        // keeps it pending.
        if (status == 4 || status == 5) {
            uiMain_->showPopup(status == 4 ? EXPORT_SUCCESS : EXPORT_FAILED);
            // Cleared so that the next export does not pick up this result.
            calibrator_->exportStatus_.store(0);
            exportPending_ = false;
        }
    }
    UiScreenMoreBase::update();
}

}  // namespace ui
