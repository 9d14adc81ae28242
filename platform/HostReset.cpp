/*
 * Gathers the separate resets of ports, queues, I2C, commands and random bytes into one function.
 */
#include "platform/HostReset.h"

#include "platform/Commands.h"
#include "platform/I2c.h"
#include "platform/MessageQueue.h"
#include "platform/Random.h"
#include "platform/RtPort.h"

namespace platform {

void resetHostLayer() {
    rtResetPorts();
    mqReset();
    simI2c().reset();
    commands().reset();
    clearRandomScript();
}

}  // namespace platform
