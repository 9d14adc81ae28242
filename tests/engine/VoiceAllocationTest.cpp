/*
 * Sets up eight voice control blocks by hand and checks which voice a timbre group picks for a new
 * note. The table test copies a row of voice states into a new rig and asks the allocator for a
 * voice for group A. The other two tests set single fields, then call either the allocator or one
 * of the group's selection modes. Voice numbers are the results throughout, and -1 means that no
 * voice may be taken.
 */
#include <gtest/gtest.h>

#include "tests/engine/VoiceRig.h"

namespace {

using Orvo::OnePole;
using voicerig::Rig;

// State of one voice in a table row. Owner 0 is group A and 1 is group B. The stamp is unsigned
// here, but the expected results depend on its signed reading.
struct VoiceState {
    int owner;
    int stage;
    int pending;
    float loudness;
    int reserved;
    uint32_t stamp;
};

// Writes owner and settings pointer together, so a voice never plays with the other group's
// settings. The envelope request is cleared because a waiting gate-on would make an idle voice
// count as busy.
void apply(Rig& rig, const std::array<VoiceState, 8>& states) {
    for (int v = 0; v < 8; ++v) {
        VoiceControlBlock& voice = rig.voices[v];
        voice.owner_ = static_cast<int8_t>(states[v].owner);
        voice.timbre_ = &rig.group(states[v].owner).settings_;
        voice.vcaEnvelope_.stage_ = states[v].stage;
        voice.vcaEnvelope_.request_ = 0;
        voice.pendingCount_ = states[v].pending;
        voice.loudness_ = states[v].loudness;
        voice.reserved_ = static_cast<uint8_t>(states[v].reserved);
        voice.startStamp_ = states[v].stamp;
    }
}

constexpr int I = OnePole::STAGE_IDLE;
constexpr int S = OnePole::STAGE_SUSTAIN;
constexpr int R = OnePole::STAGE_RELEASE;

struct AllocCase {
    const char* what;
    bool dynamic;
    std::array<VoiceState, 8> voices;
    int expected;  // for group A
};

// The cases fix this order: own free voice, then a free voice of B if allocation is dynamic, then
// the quietest own released voice, then B's quietest if dynamic, and last the oldest voice. Age is
// compared among A's voices only, or among all eight when dynamic.
TEST(VoiceAllocation, ChoosesByFreeScanThenQuietestReleasedThenOldest) {
    // Ties go to the lower number: voices 3 and 4 both carry stamp 4, and 3 is expected. Stamp
    // 0x80000000 is the lowest signed 32-bit number, so it counts as older than 5. In the last row
    // B has an idle and a released voice, yet A gets -1 without dynamic allocation.
    const AllocCase cases[] = {
        {"own free voice wins over a lower free voice of B",
         true,
         {{{1, I, 0, 0, 0, 0},
           {0, S, 0, 1, 0, 1},
           {0, I, 0, 0, 0, 2},
           {0, S, 0, 1, 0, 3},
           {1, S, 0, 1, 0, 4},
           {1, S, 0, 1, 0, 5},
           {1, S, 0, 1, 0, 6},
           {1, S, 0, 1, 0, 7}}},
         2},
        {"idle voice with a pending note is not free",
         false,
         {{{0, I, 3, 0, 0, 9},
           {0, I, 0, 0, 0, 8},
           {1, I, 0, 0, 0, 0},
           {1, I, 0, 0, 0, 0},
           {1, I, 0, 0, 0, 0},
           {1, I, 0, 0, 0, 0},
           {1, I, 0, 0, 0, 0},
           {1, I, 0, 0, 0, 0}}},
         1},
        {"first free voice of B with dynamic allocation",
         true,
         {{{0, S, 0, 1, 0, 0},
           {0, S, 0, 1, 0, 1},
           {1, S, 0, 1, 0, 2},
           {1, S, 0, 1, 0, 3},
           {1, I, 0, 0, 0, 4},
           {1, I, 0, 0, 0, 5},
           {1, S, 0, 1, 0, 6},
           {1, S, 0, 1, 0, 7}}},
         4},
        {"free voice of B ignored without dynamic allocation: oldest own voice",
         false,
         {{{0, S, 0, 1, 0, 7},
           {0, S, 0, 1, 0, 3},
           {1, S, 0, 1, 0, 2},
           {1, S, 0, 1, 0, 0},
           {1, I, 0, 0, 0, 4},
           {1, I, 0, 0, 0, 5},
           {1, S, 0, 1, 0, 6},
           {1, S, 0, 1, 0, 1}}},
         1},
        {"quietest own released voice beats a silent one of B",
         true,
         {{{0, S, 0, 1, 0, 0},
           {1, R, 0, 0.0f, 0, 1},
           {0, R, 0, 0.3f, 0, 2},
           {0, S, 0, 1, 0, 3},
           {0, S, 0, 1, 0, 4},
           {0, R, 0, 0.1f, 0, 5},
           {1, S, 0, 1, 0, 6},
           {1, S, 0, 1, 0, 7}}},
         5},
        {"released voice started this period is skipped",
         false,
         {{{0, R, 0, 0.0f, 1, 9},
           {0, R, 0, 0.5f, 0, 8},
           {0, S, 0, 1, 0, 0},
           {0, S, 0, 1, 0, 1},
           {1, S, 0, 1, 0, 2},
           {1, S, 0, 1, 0, 3},
           {1, S, 0, 1, 0, 4},
           {1, S, 0, 1, 0, 5}}},
         1},
        {"equal loudness: lowest voice number",
         false,
         {{{0, S, 0, 1, 0, 0},
           {0, S, 0, 1, 0, 1},
           {0, R, 0, 0.2f, 0, 2},
           {0, R, 0, 0.2f, 0, 3},
           {1, S, 0, 1, 0, 4},
           {1, S, 0, 1, 0, 5},
           {1, S, 0, 1, 0, 6},
           {1, S, 0, 1, 0, 7}}},
         2},
        {"only B released, dynamic: quietest of B",
         true,
         {{{0, S, 0, 1, 0, 0},
           {0, S, 0, 1, 0, 1},
           {1, R, 0, 0.4f, 0, 2},
           {1, R, 0, 0.2f, 0, 3},
           {1, S, 0, 1, 0, 4},
           {1, S, 0, 1, 0, 5},
           {1, S, 0, 1, 0, 6},
           {1, S, 0, 1, 0, 7}}},
         3},
        {"nothing released, dynamic: oldest of all eight",
         true,
         {{{0, S, 0, 1, 0, 10},
           {0, S, 0, 1, 0, 11},
           {1, S, 0, 1, 0, 12},
           {1, S, 0, 1, 0, 4},
           {1, S, 0, 1, 0, 4},
           {1, S, 0, 1, 0, 15},
           {1, S, 0, 1, 0, 16},
           {1, S, 0, 1, 0, 17}}},
         3},
        {"stamps compare as signed numbers",
         false,
         {{{0, S, 0, 1, 0, 5},
           {0, S, 0, 1, 0, 0x80000000u},
           {1, S, 0, 1, 0, 0},
           {1, S, 0, 1, 0, 0},
           {1, S, 0, 1, 0, 0},
           {1, S, 0, 1, 0, 0},
           {1, S, 0, 1, 0, 0},
           {1, S, 0, 1, 0, 0}}},
         1},
        {"no voices and no dynamic allocation",
         false,
         {{{1, S, 0, 1, 0, 0},
           {1, I, 0, 0, 0, 1},
           {1, R, 0, 0, 0, 2},
           {1, S, 0, 1, 0, 3},
           {1, S, 0, 1, 0, 4},
           {1, S, 0, 1, 0, 5},
           {1, S, 0, 1, 0, 6},
           {1, S, 0, 1, 0, 7}}},
         -1},
    };
    for (const AllocCase& c : cases) {
        // A new rig for each row keeps one case's stages and stamps out of the next.
        auto rig = voicerig::makeRig();
        rig->setDynamic(c.dynamic);
        apply(*rig, c.voices);
        EXPECT_EQ(rig->allocator.allocateVoice(rig->a, 60), c.expected) << c.what;
    }
}

// Voice 0 still has the idle stage, but its gate-on has not been processed yet. Taking it would
// overwrite a note about to start, so the choice moves on to voice 1.
TEST(VoiceAllocation, GateOnRequestMakesAnIdleVoiceBusy) {
    auto rig = voicerig::makeRig();
    rig->split(2);
    rig->voices[0].vcaEnvelope_.request_ = OnePole::REQUEST_GATE_ON;
    EXPECT_EQ(rig->allocator.allocateVoice(rig->a, 60), 1);
}

TEST(VoiceAllocation, ModesOnTheirOwn) {
    auto rig = voicerig::makeRig();
    rig->split(4);
    // No voice in release: mode 1 finds nothing, mode 3 the oldest own voice.
    for (int v = 0; v < 8; ++v) {
        rig->voices[v].vcaEnvelope_.stage_ = S;
        // Stamps fall from 100 to 93, so a higher voice number means an older voice. Among A's
        // voices 0 to 3 the oldest is 3 with stamp 97; among all eight it is 7 with 93.
        rig->voices[v].startStamp_ = 100 - v;
    }
    EXPECT_EQ(rig->a.chooseVoice(1, 60.0f), -1);
    EXPECT_EQ(rig->a.chooseVoice(3, 60.0f), 3);
    rig->setDynamic(true);
    EXPECT_EQ(rig->a.chooseVoice(3, 60.0f), 7);
    EXPECT_EQ(rig->a.chooseVoice(2, 60.0f), -1);  // unknown mode
}

}  // namespace
