// The process entry point: command line, output and logging set-up, signal wait, exit.
#pragma once

#include "app/BringUp.h"

namespace app {

// The usage text, written byte for byte by printUsage.
inline constexpr char USAGE_TEXT[] =
    "usage: pylon-engine\n"
    "--tuning-data-path=<path> specify path to save / load tuning data\n"
    "--man-cal option starts pylon-engine in manual calibration mode"
    "--use-timer-irq option runs periodic thread on timer instead of driver IRQ\n";

// Writes the usage text and an extra newline to standard error and exits with status 1.
[[noreturn]] void printUsage();

// True when every argument after the program name starts with "--use-timer-irq"; sets
// useTimerIrq when at least one was given.
bool parseCommandLine(int argc, char** argv, bool& useTimerIrq);

// SIGINT / SIGTERM handler: reports the signal; ends the wait in runMain.
void onSignal(int signal);

using BringUpFunction = void (*)(bool useTimerIrq);

// Everything main does, with the program's bring-up unless another is given (tests start
// threads of their own there); returns the exit status after a handled signal, or 1 when the
// data root is unfit (another user's, or writable by others). SIGINT and SIGTERM are blocked
// from the start and in every thread the bring-up starts; only the wait takes them, so one that
// came during the start-up ends the process with status 0 once the start-up is complete.
int runMain(int argc, char** argv, BringUpFunction bringUpFunction = bringUp);

}  // namespace app
