// The period's codec frames: the delay's input from the codec input and the codec outputs from
// the delay's output.
#pragma once

#include <array>
#include <cstdint>
#include <span>

#include "contracts/SystemConstants.h"
#include "dsp/MirrorDelay.h"
#include "engine/HardwareControl.h"

// Output slews the codec outputs scale by.
inline constexpr std::size_t MAIN_LEVEL_SLEW = 4;
inline constexpr std::size_t HEADPHONE_LEVEL_SLEW = 6;
inline constexpr std::size_t WET_SLEW = 7;

struct CodecFrameInputs {
    // The control half's codec input words.
    const std::uint8_t* inputHalf = nullptr;
    // The send amount and its modulation per frame; the sum is held to 0..2.
    float sendAmount = 0.0f;
    std::span<const float, FRAMES_PER_PERIOD> sendModulation;
    const std::array<std::array<float, OUTPUT_SLEWS>, FRAMES_PER_PERIOD>* slewed = nullptr;
    const Orvo::DelayBlock* delayOutput = nullptr;
    // Output A's gain is wet x main level x mainOn x unmute, output B's wet x headphone level
    // x headphoneOn, multiplied in that order.
    float mainOn = 1.0f;
    float unmute = 1.0f;
    float headphoneOn = 1.0f;
};

// Frame f of the delay input is the negated codec input scaled by the send, channels swapped;
// the codec outputs take the delay output through their gains as q16 samples: x 32768 below 0,
// else x 32767, truncated to 32 bits and then to the low 16 bits (a sample beyond the 32-bit
// range, or NaN, gives 0).
void writeCodecFrames(const CodecFrameInputs& in, Orvo::DelayBlock& delayInput,
                      std::uint8_t* controlHalf);
