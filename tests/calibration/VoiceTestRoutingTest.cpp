/*
 * Pins the generated routing table by record number, and the look-ups that turn a test number, a
 * slot or a calibration kind into a record. Record 0 is the codec test, 1 to 44 the generic walk,
 * 45 to 224 four slot blocks of 45, and 225 to 238 the calibration records, ending with the init
 * voice. Since change rows build on the record above, one altered row can move values in many
 * later records, which the spot checks and block comparisons then show. The tests only read the
 * shared table and copy a record before adjusting it, so they do not depend on their order.
 */
#include "calibration/VoiceTestRouting.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace {

// Returned as a string so that comparisons look at the text, not at the pointer.
std::string nameOf(int record) {
    return voiceTestRoutings[record].name;
}

// Leaves the name out on purpose, since records with different names may hold the same values.
bool sameValues(const VoiceTestRouting& a, const VoiceTestRouting& b) {
    return a.switches == b.switches && a.gateMode == b.gateMode && a.levels == b.levels;
}

TEST(VoiceTestRouting, ListBoundariesAndNames) {
    // Stops the test on a wrong size, because the loops below index up to record 238.
    ASSERT_EQ(voiceTestRoutings.size(), 239u);
    const std::pair<int, const char*> names[] = {
        {0, "osc1-tri"},
        {1, "vx-start"},
        {19, "osc1-tri"},
        {42, "mix_ringmod"},
        {44, "vx-end"},
        {45, "vx-start-v0"},
        {87, "mix-ringmod-vca2-v0"},
        {89, "vx-end-v0"},
        {90, "vx-start-v1"},
        {134, "vx-end-v1"},
        {135, "vx-start-v2"},
        {179, "vx-end-v2"},
        {180, "vx-start-v3"},
        {224, "vx-end-v3"},
        {225, "mod osc pwm cal"},
        {237, "mod osc saw check"},
        {238, "init voice"},
    };
    for (const auto& [record, name] : names) EXPECT_EQ(nameOf(record), name) << record;
    for (int r = 45; r < 225; ++r) {
        // Whole-number division gives the slot: record 134 gives 89 / 45 = 1, and record 135 gives
        // 90 / 45 = 2.
        const std::string suffix = "-v" + std::to_string((r - 45) / 45);
        EXPECT_TRUE(nameOf(r).ends_with(suffix)) << r << " " << nameOf(r);
    }
}

TEST(VoiceTestRouting, FirstAndLastRecordsInFull) {
    const VoiceTestRouting& codec = voiceTestRoutings[0];
    EXPECT_EQ(codec.switches,
              (std::array<std::uint8_t, 18>{1, 1, 0, 0, 0, 1, 1, 1, 1, 1, 1, 0, 1, 0, 1, 1, 0, 1}));
    EXPECT_EQ(codec.gateMode, 0u);
    EXPECT_EQ(codec.levels,
              (std::array<float, 30>{0,    1,    1,    1, 1, 0.2f, 1, 0, 1, 0, 1, 1, 1, 1,    0.5f,
                                     0.5f, 0.6f, 0.5f, 1, 1, 0.2f, 1, 1, 1, 1, 1, 1, 1, 0.6f, 1}));

    // The gate mode of this record is not compared here; GateModesOnlyOnHardSyncRows expects 0 for
    // it.
    const VoiceTestRouting& init = voiceTestRoutings[238];
    EXPECT_EQ(init.switches,
              (std::array<std::uint8_t, 18>{0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1, 0, 1, 1, 0, 1, 0, 1}));
    EXPECT_EQ(init.levels, (std::array<float, 30>{0.98f, 0, 0, 0,    0,    0.77f, 0,    0, 0, 0, 1,
                                                  0,     0, 0, 0.5f, 0.5f, 0.6f,  0.6f, 0, 0, 0, 0,
                                                  0,     0, 0, 0,    1,    1,     0.6f, 0}));
}

TEST(VoiceTestRouting, ChangeRowsAccumulate) {
    // The generic walk ends where it started, except that switch 10 stays on.
    const VoiceTestRouting& start = voiceTestRoutings[1];
    // A copy, so that switch 10 can be cleared for the comparison without touching the table.
    VoiceTestRouting end = voiceTestRoutings[44];
    EXPECT_EQ(end.switches[10], 1);
    end.switches[10] = 0;
    EXPECT_TRUE(sameValues(end, start));

    // Spot checks along the walk.
    EXPECT_EQ(voiceTestRoutings[2].levels[21], 1.0f);
    EXPECT_EQ(voiceTestRoutings[4].switches[9], 0);
    EXPECT_EQ(voiceTestRoutings[5].levels[20], 0.2f);
    EXPECT_EQ(voiceTestRoutings[17].gateMode, 2u);
    // A change row keeps whatever it does not name, so the row after the hard-sync one has to set
    // the gate mode back itself.
    EXPECT_EQ(voiceTestRoutings[18].gateMode, 0u);
    EXPECT_EQ(voiceTestRoutings[18].levels[13], 0.24f);
    EXPECT_EQ(voiceTestRoutings[25].levels[17], 0.73f);
    EXPECT_EQ(voiceTestRoutings[28].gateMode, 1u);
    // Record 48 is position 3 of slot 0, and record 103 below is position 13 of slot 1, as 90 + 13
    // = 103.
    EXPECT_EQ(voiceTestRoutings[48].levels[20], 0.04f);
    EXPECT_EQ(voiceTestRoutings[48].levels[26], 0.35f);
    EXPECT_EQ(voiceTestRoutings[103].levels[29], 1.0f);
}

TEST(VoiceTestRouting, GateModesOnlyOnHardSyncRows) {
    for (int r = 0; r < 239; ++r) {
        const std::string name = nameOf(r);
        // Matching the start of the name covers the generic rows and those with a slot suffix
        // alike.
        const std::uint32_t expected = name.starts_with("osc1-hardsync")   ? 2u
                                       : name.starts_with("osc2-hardsync") ? 1u
                                                                           : 0u;
        EXPECT_EQ(voiceTestRoutings[r].gateMode, expected) << name;
    }
}

TEST(VoiceTestRouting, SlotListRelations) {
    for (int i = 0; i < 45; ++i) {
        for (int pair = 0; pair < 2; ++pair) {
            // Pair 0 sets slot 0 against slot 2 (45 + i and 135 + i), pair 1 sets slot 1 against
            // slot 3 (90 + i and 180 + i). Switch 17 must be the only value that differs.
            const VoiceTestRouting& lower = voiceTestRoutings[45 + 45 * pair + i];
            const VoiceTestRouting& upper = voiceTestRoutings[135 + 45 * pair + i];
            EXPECT_EQ(lower.switches[17], 0) << lower.name;
            EXPECT_EQ(upper.switches[17], 1) << upper.name;
            VoiceTestRouting adjusted = upper;
            adjusted.switches[17] = 0;
            EXPECT_TRUE(sameValues(adjusted, lower)) << upper.name;
            std::string expectedName = lower.name;
            // Only the slot digit at the end changes: vx-start-v0 becomes vx-start-v2.
            expectedName.replace(expectedName.size() - 1, 1, pair == 0 ? "2" : "3");
            EXPECT_EQ(std::string(upper.name), expectedName);
        }
    }
    // Record 0 lies outside both loops; its switch 17 is on, as its full listing above shows.
    for (int r = 1; r < 45; ++r) EXPECT_EQ(voiceTestRoutings[r].switches[17], 0);
    for (int r = 225; r < 239; ++r) EXPECT_EQ(voiceTestRoutings[r].switches[17], 1);
}

TEST(VoiceTestRouting, RepeatedRowsDifferOnlyInName) {
    // Records 82 and 127 are position 37 of slots 0 and 1. Slots 2 and 3 need no entry, as
    // SlotListRelations ties their values to these.
    for (int r : {37, 82, 127}) {
        EXPECT_TRUE(sameValues(voiceTestRoutings[r], voiceTestRoutings[r - 1])) << r;
        EXPECT_STRNE(voiceTestRoutings[r].name, voiceTestRoutings[r - 1].name);
    }
    EXPECT_TRUE(sameValues(voiceTestRoutings[228], voiceTestRoutings[229]));
    // Same name, different values: look-ups are by index only.
    EXPECT_FALSE(sameValues(voiceTestRoutings[0], voiceTestRoutings[19]));
}

TEST(VoiceTestRouting, EveryValueInRange) {
    for (const VoiceTestRouting& r : voiceTestRoutings) {
        // Switches are unsigned, so the upper bound alone limits them to 0 and 1.
        for (std::uint8_t s : r.switches) EXPECT_LE(s, 1) << r.name;
        for (float l : r.levels) {
            EXPECT_GE(l, 0.0f) << r.name;
            EXPECT_LE(l, 1.0f) << r.name;
        }
        EXPECT_GT(std::strlen(r.name), 0u);
    }
}

TEST(VoiceTestRouting, IndexTables) {
    EXPECT_EQ(vxTestRoutings.front(), 1);
    EXPECT_EQ(vxTestRoutings.back(), 44);
    for (int slot = 0; slot < 4; ++slot) {
        EXPECT_EQ(vxMultiRoutings[slot].front(), 45 + 45 * slot);
        EXPECT_EQ(vxMultiRoutings[slot].back(), 89 + 45 * slot);
    }
    // Kinds 0 to 7 run straight through 225 to 232. Kind 8 is the init voice, so kinds 9 to 12 lag
    // by one and give 233 to 236. Kinds 13 and 14 share the records of kinds 7 and 5, and kind 15
    // takes 237.
    const std::array<int, 16> byKind = {225, 226, 227, 228, 229, 230, 231, 232,
                                        238, 233, 234, 235, 236, 232, 230, 237};
    // Compares addresses, not values: records 228 and 229 hold equal values, so only the address
    // tells kinds 3 and 4 apart.
    for (int kind = 0; kind < 16; ++kind)
        EXPECT_EQ(&calRoutingForKind(kind), &voiceTestRoutings[byKind[kind]]) << kind;
    EXPECT_STREQ(calRoutingForKind(8).name, "init voice");
    EXPECT_EQ(&calRoutingForKind(13), &calRoutingForKind(7));
    EXPECT_EQ(&calRoutingForKind(14), &calRoutingForKind(5));
    // An unknown kind falls back to the init voice, so callers get a record for it; the two
    // look-ups below answer null instead.
    for (int kind : {16, 200, -1}) EXPECT_STREQ(calRoutingForKind(kind).name, "init voice");

    EXPECT_EQ(vxTestRouting(0), &voiceTestRoutings[1]);
    EXPECT_EQ(vxTestRouting(43), &voiceTestRoutings[44]);
    EXPECT_EQ(vxTestRouting(44), nullptr);
    EXPECT_EQ(vxTestRouting(-1), nullptr);
    // 45 + 45 * 3 + 44 = 224, the last record of the last slot. One position or one slot further
    // gives null and does not run on into the next block.
    EXPECT_EQ(vxMultiRouting(3, 44), &voiceTestRoutings[224]);
    EXPECT_EQ(vxMultiRouting(2, 0), &voiceTestRoutings[135]);
    EXPECT_EQ(vxMultiRouting(0, 45), nullptr);
    EXPECT_EQ(vxMultiRouting(4, 0), nullptr);
}

}  // namespace
