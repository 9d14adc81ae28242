// Capture dumps of the calibrator: values as decimal numbers separated by ", " on one line.
#pragma once

#include <span>

namespace calibration {

// Writes (truncating) the file at a system path; a file that cannot be opened is skipped.
void writeCsv(const char* systemPath, std::span<const float> values);

}  // namespace calibration
