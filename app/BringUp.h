// Brings the instrument up: tables, hardware windows, power stages, devices and threads.
#pragma once

namespace app {

// Returns once every thread of the system has been started.
void bringUp(bool useTimerIrq);

// Stops every thread the bring-up started and takes the system down, before any object a
// thread uses is destroyed.
void shutDown();

}  // namespace app
