// Capture dumps of the calibrator: values as decimal numbers separated by ", " on one line.
#pragma once

#include <span>

namespace calibration {

// Replaces the file at a system path whole (platform/ReplaceFile.h); a file that cannot be
// written is skipped.
void writeCsv(const char* systemPath, std::span<const float> values);

}  // namespace calibration
