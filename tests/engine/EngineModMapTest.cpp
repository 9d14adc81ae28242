#include <gtest/gtest.h>

#include "tests/engine/EngineFixture.h"

namespace {

using S = ModMapSource;
using D = ModMapDest;

std::uint16_t osc1Level(platform::SimBoard& board) {
    return board.voiceWord(0, 0, VoiceWord::OSC1_LEVEL);
}

// A slot edited on the panel and taken by the apply pass moves a frame word of the sounding
// voice, through the period thread, the hand-off and the modulation thread, as far as the
// same amount on the knob moves it.
TEST_F(EngineTest, ModMapSlotMovesAFrameWordInTheRunningEngine) {
    playableTimbres();
    start();
    holdKeys(30, 1);
    const std::uint16_t unmodulated = osc1Level(*board_);

    panel_->modMapSource[0].setIndex(TIMBRE_A, modIndex(S::Gate));
    panel_->modMapDest[0].setIndex(TIMBRE_A, modIndex(D::MixOsc1));
    panel_->modMapControllerAmount[0].setUnitValue(TIMBRE_A, 0.0f);
    panel_->modMapFunctionDepth[0].setUnitValue(TIMBRE_A, -0.5f);
    for (int i = 0; i < 6; ++i) period();
    const std::uint16_t modulated = osc1Level(*board_);
    EXPECT_NE(modulated, unmodulated);

    engine_->modulation_.modMap_.setSlot(TIMBRE_A, 0, ModMapSlotValues{});
    engine_->voices_.timbreA_.settings_.mixerOsc1_ = 1.0f - 0.5f;
    for (int i = 0; i < 6; ++i) period();
    EXPECT_EQ(osc1Level(*board_), modulated);
}

}  // namespace
