#include <gtest/gtest.h>

#include <bit>
#include <cstdint>
#include <limits>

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

// The refresh writes, bit for bit, what the per-voice detune factors give for every voice the
// group owns, and leaves the other voices alone.
TEST(VoiceSplit, OwnedDetuneRefreshMatchesThePerVoiceFactors) {
    auto rig = voicerig::makeRig({.voicesOfA = 4});
    TimbreVoiceGroup& a = rig->a;
    const float untouched = std::numeric_limits<float>::quiet_NaN();
    for (unsigned mask : {0x00u, 0x01u, 0x80u, 0x0fu, 0xf0u, 0xa5u, 0x5au, 0x7eu, 0xffu}) {
        for (std::uint8_t unison : {0, 1}) {
            for (int sync : {0, 1, 3}) {
                for (int v = 0; v < ENGINE_VOICES; ++v) {
                    rig->voices[v].owner_ = ((mask >> v) & 1u) != 0 ? 0 : 1;
                    rig->voices[v].oscDetune_ = untouched;
                    rig->voices[v].modOscDetune_ = untouched;
                }
                a.unison_ = unison;
                a.settings_.oscillatorsSyncMode_ = sync;
                a.refreshOwnedDetune();
                for (int v = 0; v < ENGINE_VOICES; ++v) {
                    const VoiceControlBlock& voice = rig->voices[v];
                    const bool owned = ((mask >> v) & 1u) != 0;
                    const float osc = owned ? a.oscDetuneFactor(v) : untouched;
                    const float mod = owned ? a.modOscDetuneFactor(v) : untouched;
                    EXPECT_EQ(std::bit_cast<std::uint32_t>(voice.oscDetune_),
                              std::bit_cast<std::uint32_t>(osc))
                        << "mask " << mask << " unison " << int{unison} << " sync " << sync
                        << " voice " << v;
                    EXPECT_EQ(std::bit_cast<std::uint32_t>(voice.modOscDetune_),
                              std::bit_cast<std::uint32_t>(mod))
                        << "mask " << mask << " unison " << int{unison} << " sync " << sync
                        << " voice " << v;
                }
            }
        }
    }
}

}  // namespace
