#include "app/PowerUp.h"

#include <chrono>

#include "platform/Clock.h"

namespace app {

void powerUp(const std::function<void(const PowerStage&)>& applyStage) {
    for (const PowerStage& stage : POWER_STAGES) {
        applyStage(stage);
        platform::sleepFor(std::chrono::milliseconds(500));
    }
}

}  // namespace app
