// The tuning page of the system: the voice temperature, the global tune, quick tune and the log
// export, and, revealed by holding one outer soft button while pressing the other, the service
// rows: full tuning, automatic calibration, both, the clock test and the calibration pages.
#pragma once

#include <array>
#include <span>

#include "ui/UiScreenMoreBase.h"

namespace calibration {
class Calibrator;
}

namespace ui {

class UiScreenTuning;

class UiScreenTuningMenu : public UiScreenMoreBase {
  public:
    static constexpr int TITLE_TEXT = 322;  // "TUNING"
    static constexpr int SERVICE_ROWS = 7;
    enum Row : int {
        QUICK_TUNE,
        START_TUNING,
        START_AUTOCAL,
        START_TUNE_AND_CAL,
        EXPORT_LOG,
        GLOBAL_TUNE,
        TEMPERATURE,
        CLOCK_TEST,
        CV_CALIBRATION,
        PANEL_CALIBRATION,
        MANUAL_CALIBRATION,
        ROW_COUNT
    };

    // calibrator may be null (no export then).
    UiScreenTuningMenu(const ui_screen_construction_args_t& args,
                       calibration::Calibrator* calibrator);

    void update() override;
    void onSoftButton0Press() override;
    void onSoftButton3Press() override;

    bool revealed() const { return revealed_; }
    bool rowShown(int row) const;
    const char* temperatureText() const { return temperature_.data(); }
    bool exportPending() const { return exportPending_; }

    UiScreenTuning* tuningScreen_ = nullptr;

  protected:
    void addRows(std::span<const char* const> rowNames) override;

  private:
    void reveal();
    void enterCalibrationPage(int screen, int mode);
    void startExport();
    void show(int screen);

    calibration::Calibrator* calibrator_;
    std::array<int, ROW_COUNT> rowIndex_{};
    std::array<char, 32> temperature_{};
    bool exportPending_ = false;
    bool revealed_ = false;
};

}  // namespace ui
