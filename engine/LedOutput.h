// The engine cycle's LED step: the panel's LED levels go to the current control half, where the
// programmable logic drives the LEDs from.
#pragma once

#include <cstdint>
#include <span>

inline constexpr std::size_t LED_LEVEL_COUNT = 256;
// Byte offset of the LED levels in a half of the control window.
inline constexpr std::size_t LED_LEVELS_OFFSET = 704;

// Copies the 256 levels as 64 32-bit words (the logic reads whole words).
void writeLedLevels(std::span<const std::uint8_t, LED_LEVEL_COUNT> levels,
                    std::uint8_t* controlHalf);
