#include "engine/LedOutput.h"

#include <cstring>

void writeLedLevels(std::span<const std::uint8_t, board::LED_COUNT> levels,
                    std::uint8_t* controlHalf) {
    std::uint8_t* out = controlHalf + board::LED_LEVELS;
    for (std::size_t w = 0; w < board::LED_COUNT / 4; ++w) {
        std::uint32_t word;
        std::memcpy(&word, levels.data() + 4 * w, sizeof word);
        std::memcpy(out + 4 * w, &word, sizeof word);
    }
}
