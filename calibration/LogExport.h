// Copies the calibration logs, configuration and data files to a USB stick.
#pragma once

#include <atomic>

namespace calibration {

// The export's status word (the calibrator's exportStatus_).
inline constexpr int EXPORT_RUNNING = 1;
inline constexpr int EXPORT_DONE = 4;
inline constexpr int EXPORT_FAILED = 5;

inline constexpr const char* EXPORT_STICK = "/media/usb0";
// Followed by "-" and the first number whose folder does not exist yet.
inline constexpr const char* EXPORT_FOLDER = "/media/usb0/vask-logs";

// Runs the export in the calling thread (the calibrator's): status is EXPORT_RUNNING while it
// runs, then EXPORT_DONE when every file was copied, else EXPORT_FAILED. Every copy is tried
// even when one fails. Returns the final status.
int exportLogs(std::atomic<int>& status);

}  // namespace calibration
