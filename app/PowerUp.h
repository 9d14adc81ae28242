// Staged power-up of the analogue section: five stages, half a second apart.
#pragma once

#include <array>
#include <cstdint>
#include <functional>

namespace app {

struct PowerStage {
    float progress;        // boot progress shown while the stage settles
    std::uint8_t enables;  // bits 0 to 5 of the control byte after the stage
};

inline constexpr std::uint8_t POWER_ENABLE_BITS = 0x3F;
inline constexpr std::array<PowerStage, 5> POWER_STAGES{{
    {0.1f, 0x00},
    {0.225f, 0x20},
    {0.35f, 0x23},
    {0.475f, 0x2F},
    {0.6f, 0x3F},
}};

// For each stage: apply it (set the enables, push the control block), then sleep 0.5 s, not
// resumed when a signal cuts it short (no sleep when wait is false).
void powerUp(const std::function<void(const PowerStage&)>& applyStage, bool wait = true);

}  // namespace app
