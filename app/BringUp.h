// Brings the instrument up: tables, hardware windows, power stages, devices and threads.
#pragma once

#include "app/System.h"

namespace app {

// The program's bring-up on the free-running board; returns once every thread of the system
// has been started.
void bringUp(bool useTimerIrq);

// The same with chosen options; returns the running system (one at a time).
System& bringUpSystem(const BringUpOptions& options);

// The running system, or null before the bring-up and after the shutdown.
System* runningSystem();

// Stops every thread the bring-up started and takes the system down, before any object a
// thread uses is destroyed.
void shutDown();

}  // namespace app
