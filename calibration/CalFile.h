// The calibration file "cal.dat" (voice trims, filter tables, pulse limits, noise level, pot and
// rear-panel calibration) and the trim-DAC writer.
#pragma once

#include <map>
#include <string>
#include <string_view>

#include "contracts/CalibrationData.h"
#include "elements/RelaxedWord.h"

namespace calibration {

inline constexpr const char* CAL_FILE_PATH = "/mnt/nv_data/cal.dat";
inline constexpr int CAL_FILE_VERSION = 8;
// Logged by the automatic calibration and printed by the factory save command when the file
// could not be written.
inline constexpr const char* CAL_FILE_NOT_SAVED = "Error! Calibration data could not be saved!";

// The three calibration points of one pot, owned by the pot element.
struct PotCalibrationRef {
    RelaxedWord<float>* min = nullptr;
    RelaxedWord<float>* mid = nullptr;
    RelaxedWord<float>* max = nullptr;
};

// Pot calibration by the pot's analogue-value index, global and per-timbre pots apart.
struct PanelCalibration {
    std::map<int, PotCalibrationRef> global;
    std::map<int, PotCalibrationRef> timbral;
};

// Writes every value to the file through a temporary file, sync and rename. False when the
// write failed; the previous file is then untouched. Memory is never changed.
bool writeCalFile(const CalibrationData& data, const PanelCalibration& panel,
                  const std::string& systemPath = CAL_FILE_PATH);

// Reads the file into the records. A missing, unreadable or unparsable file, or one of no
// settings, counts as empty: the filter tables take the default curve and every
// other value is kept; a file that is there and refused logs one line. Settings of a wrong
// type count as missing.
void readCalFile(CalibrationData& data, const PanelCalibration& panel,
                 const std::string& systemPath = CAL_FILE_PATH);
// As readCalFile, from the file's text.
void readCalText(CalibrationData& data, const PanelCalibration& panel, std::string_view text);

// Sends every voice's eight trim values to its trim DAC (voice 0 channel 0 first). The number
// of writes that did not go out (absent bus or device); nothing else is reported.
int writeTrimDacs(const CalibrationData& data);

}  // namespace calibration
