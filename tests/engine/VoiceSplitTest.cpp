#include <gtest/gtest.h>

#include "tests/engine/VoiceRig.h"

namespace {

// Timbre A takes voices 0..A-1 and B the rest; only a voice that changes timbre is released,
// and it takes the phase of its new timbre's global LFOs from a voice already there.
TEST(VoiceSplit, MovedVoicesAreReleasedAndJoinTheirNewTimbre) {
    auto rig = voicerig::makeRig({.voicesOfA = 4});
    for (int v = 0; v < ENGINE_VOICES; ++v) rig->voices[v].setGate(true);
    rig->voices[4].lfo1_.phaseAccumulator_ = 0.25f;
    rig->voices[3].lfo1_.phaseAccumulator_ = 0.75f;

    rig->split(3);  // voice 3 moves to B

    EXPECT_EQ(rig->a.voiceCount_, 3);
    EXPECT_EQ(rig->b.voiceCount_, 5);
    for (int v = 0; v < ENGINE_VOICES; ++v) {
        const VoiceControlBlock& voice = rig->voices[v];
        EXPECT_EQ(voice.owner_, v < 3 ? 0 : 1) << v;
        EXPECT_EQ(voice.timbre_, v < 3 ? &rig->timbreA : &rig->timbreB) << v;
        EXPECT_EQ(voice.gate_, v == 3 ? 0 : 1) << v;
    }
    EXPECT_EQ(rig->voices[3].lfo1_.phaseAccumulator_, 0.25f);
}

TEST(VoiceSplit, DynamicAllocationWithoutUnisonOnlyCountsTheVoices) {
    auto rig = voicerig::makeRig({.voicesOfA = 4});
    rig->setDynamic(true);
    rig->split(6);
    EXPECT_EQ(rig->a.voiceCount_, 6);
    EXPECT_EQ(rig->voices[4].owner_, 1);

    rig->a.unison_ = 1;
    rig->split(6);
    EXPECT_EQ(rig->voices[4].owner_, 0);
    EXPECT_EQ(rig->voices[5].owner_, 0);
}

}  // namespace
