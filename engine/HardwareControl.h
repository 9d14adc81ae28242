// The engine's hardware control block and the counts every per-period computation is sized by.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

#include "contracts/BoardLayout.h"
#include "contracts/SystemConstants.h"

inline constexpr int OUTPUT_SLEWS = 8;

// The gate word's bits of voice v: its two gate bits (v, v + 8) and its keyboard reset (v + 16).
constexpr std::uint32_t voiceGateBits(int v) {
    return (1u << v) | (1u << (v + 8));
}
constexpr std::uint32_t voiceKbResetBit(int v) {
    return 1u << (v + 16);
}
constexpr std::uint32_t voiceGateWordBits(int v) {
    return voiceGateBits(v) | voiceKbResetBit(v);
}

// Sync words and gate word of the hardware control block (block words 8 to 16).
struct ControlWords {
    std::array<std::uint16_t, ENGINE_VOICES> syncA_{};
    std::array<std::uint16_t, ENGINE_VOICES> syncB_{};
    std::uint32_t gateWord_ = 0;  // bits v, v + 8 and v + 16 of voice v
};

// The 18-word hardware control block, laid out as the hardware reads it (little-endian).
struct HardwareControlBlock {
    // Bytes 0..18 except 17 hold one bit per voice; byte 17, the control byte, is copied in
    // from OutputStage's atomic and stays 0 here.
    std::array<std::uint8_t, 32> switchBytes_{};
    ControlWords words_{};
    std::uint32_t word17_ = 0;
};
static_assert(sizeof(HardwareControlBlock) == 18 * 4);
// The switch bytes go to the control block, the sync and gate words to the aux words.
static_assert(sizeof(HardwareControlBlock::switchBytes_) == board::CONTROL_BLOCK_WORDS * 4);
static_assert(sizeof(ControlWords) == board::AUX_WORD_COUNT * 4);
