// Applies one fixed voice set-up to one voice: its switch bits, oscillator-sync words and the
// 30 control words of every frame, in the calibration or the test form.
#pragma once

#include <cstdint>
#include <span>

#include "contracts/VoiceTestRoutingRecord.h"

enum class RoutingForm : std::uint8_t { Calibration, Test };

struct RoutingTargets {
    std::span<std::uint8_t> controlBlock;  // the 32-byte hardware control block
    std::span<std::uint16_t> syncWords;    // sixteen oscillator-sync switch words
    std::span<std::uint16_t> voiceHalf;    // voice output half: (frame * 8 + voice) * 32 + word
};

// A float to a control word: unsigned conversion toward zero (negatives 0), low 16 bits.
std::uint16_t routingWord(float x);

// voice 0..7; calOutputOn is the voice's calibration output flag (calibration form only).
// Runs in the engine thread; allocates nothing.
void applyVoiceRouting(const VoiceTestRouting& routing, int voice, RoutingForm form,
                       bool calOutputOn, const RoutingTargets& targets);
