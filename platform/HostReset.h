// Puts every process-wide piece of the host layer back to its starting state, so each test of
// the engine, panel, MIDI or UI starts from unbound ports, empty queues, idle buses and logs.
#pragma once

namespace platform {

// Unbinds every datagram port, removes every message queue, resets the simulated I2C devices,
// the command log and scripts and the random-byte script. Call with no thread of the system
// running; the simulated board and any virtual clock are the test's own objects.
void resetHostLayer();

}  // namespace platform
