#include "engine/LedOutput.h"

#include <cstring>

#include "dsp/Lanes.h"

void writeLedLevels(std::span<const std::uint8_t, board::LED_COUNT> levels,
                    std::uint8_t* controlHalf) {
    // Four words at a time: each 32-bit word still lands whole, in one store.
    static_assert(board::LED_COUNT % sizeof(Orvo::IntLanes) == 0);
    std::uint8_t* out = controlHalf + board::LED_LEVELS;
    for (std::size_t b = 0; b < board::LED_COUNT; b += sizeof(Orvo::IntLanes)) {
        Orvo::IntLanes words;
        std::memcpy(&words, levels.data() + b, sizeof words);
        std::memcpy(out + b, &words, sizeof words);
    }
}
