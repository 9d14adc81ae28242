// The engine cycle's LED step: the panel's LED levels go to the current control half, where the
// programmable logic drives the LEDs from.
#pragma once

#include <cstdint>
#include <span>

#include "contracts/BoardLayout.h"

// Copies the 256 levels as 64 32-bit words (the logic reads whole words).
void writeLedLevels(std::span<const std::uint8_t, board::LED_COUNT> levels,
                    std::uint8_t* controlHalf);
