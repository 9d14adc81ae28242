// Brings the instrument up: tables, hardware windows, power stages, devices and threads.
#pragma once

namespace app {

// Returns once every thread of the system has been started.
void bringUp(bool useTimerIrq);

}  // namespace app
