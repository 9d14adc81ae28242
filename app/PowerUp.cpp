/*
 * Applies the stages in table order through the callback, pausing after the last too: nominally
 * 2.5 s.
 */
#include "app/PowerUp.h"

#include <chrono>

#include "platform/Clock.h"

namespace app {

void powerUp(const std::function<void(const PowerStage&)>& applyStage, bool wait) {
    for (const PowerStage& stage : POWER_STAGES) {
        applyStage(stage);
        if (wait) platform::sleepFor(std::chrono::milliseconds(500));
    }
}

}  // namespace app
