#include <gtest/gtest.h>

#include "engine/VoiceFrame.h"
#include "tests/engine/ModMapRig.h"

namespace {

namespace W = VoiceWord;

// One engine period of voice 0, then the modulation thread's work on the same block.
void period(modmaprig::Rig& rig) {
    ModBlock& b = *rig.block;
    rig.voiceRig.voices[0].computeControls(
        std::span<std::uint8_t, board::VOICE_OUTPUT_BYTES>(rig.voiceRig.outputHalf.data(),
                                                           board::VOICE_OUTPUT_BYTES),
        b.sources[0], b.destinations[0], b.voiceStart[0], b.voiceRelease[0]);
    rig.pool.processBlock(b);
}

std::array<std::uint16_t, FRAMES_PER_PERIOD> pulseWidthWords(modmaprig::Rig& rig) {
    std::array<std::uint16_t, FRAMES_PER_PERIOD> words{};
    for (int f = 0; f < FRAMES_PER_PERIOD; ++f) {
        words[static_cast<std::size_t>(f)] = rig.voiceRig.word(f, 0, W::OSC1_PULSE_WIDTH);
    }
    return words;
}

// The voice's own gate row, routed by a slot to the pulse width, moves the pulse-width word as
// far as the same amount on the knob does.
TEST(ModMapVoice, GateSlotMovesThePulseWidthWordLikeItsKnob) {
    auto modulated = modmaprig::makeRig();
    auto plain = modmaprig::makeRig();
    for (auto* rig : {modulated.get(), plain.get()}) {
        rig->voiceRig.calibration.voices[0].osc1Pulse = {0.1f, 0.9f};
        rig->voiceRig.timbreA.oscillator1PulseWidth_ = 0.3f;
        rig->voiceRig.voices[0].setGate(true);
    }
    ModMapSlotValues gateToWidth;
    gateToWidth.source = modIndex(ModMapSource::Gate);
    gateToWidth.dest = modIndex(ModMapDest::Osc1Pw);
    gateToWidth.depth = 0.25f;
    modulated->pool.setSlot(0, 9, gateToWidth);

    period(*modulated);  // the voice writes its gate row, the map reads it
    const auto before = pulseWidthWords(*modulated);
    period(*modulated);  // the voice reads the map's result
    const auto after = pulseWidthWords(*modulated);

    plain->voiceRig.timbreA.oscillator1PulseWidth_ = 0.3f + 0.25f;
    period(*plain);
    EXPECT_EQ(after, pulseWidthWords(*plain));
    EXPECT_NE(after, before);
}

}  // namespace
