// The tuning file "tuning.dat": the tuning table as space-separated numbers.
#pragma once

#include <string>
#include <string_view>

#include "contracts/TuningData.h"

namespace calibration {

inline constexpr const char* TUNING_FILE_PATH = "/mnt/nv_data/tuning.dat";
inline constexpr int TUNING_FILE_VERSION = 3;

// The file's text for a table.
std::string formatTuningData(const TuningData& data);

// Parses a whole table. False, leaving data untouched, for a truncated text, a non-number, a
// count other than the tables hold (104 points, at most 100 quick-tune points), text after the
// table or a NUL byte, with the reason in why when given. A version above 100 ends the read:
// that version is stored, the rest is left untouched, and the result is false.
bool parseTuningData(std::string_view text, TuningData& data, std::string* why = nullptr);

// Writes through a temporary file, sync and rename; false when any step failed (old file kept).
bool writeTuningFile(const TuningData& data, const std::string& systemPath = TUNING_FILE_PATH);
// False (data untouched) when the file is missing, unreadable or not a whole table; a file that
// is there and refused logs one line naming it and why.
bool readTuningFile(TuningData& data, const std::string& systemPath = TUNING_FILE_PATH);

}  // namespace calibration
