/*
 * Checks the plain sequence records: the defaults of a fresh store, that a Sequence can be copied
 * as raw bytes, and which step fields a probability reset touches.
 */
#include "sequencer/SequenceRecords.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>

namespace {

TEST(SequenceRecords, FreshStoreHoldsDefaultSequencesAndEmptyChains) {
    auto banks = std::make_unique<SeqBanks>();
    for (const SeqBank& bank : *banks) {
        for (int e : bank.settings.ChainOrder) EXPECT_EQ(e, -1);
        EXPECT_FALSE(bank.settings.ChainOneShot);
        for (const Sequence& s : bank.sequences) {
            EXPECT_EQ(s.Length, 15);
            EXPECT_FLOAT_EQ(s.BPM, 120.0f);
            EXPECT_FLOAT_EQ(s.ClockDiv, 0.72f);
            EXPECT_FALSE(s.modified);
            for (const SeqStep& step : s.steps) {
                for (const SeqNote& n : step.notes) EXPECT_FALSE(n.Active);
                for (const SeqNote& n : step.coinTossNotes) EXPECT_FALSE(n.Active);
                EXPECT_EQ(step.ParamRecord[7], -1);
            }
        }
    }
}

TEST(SequenceRecords, ByteCopyAndProbabilityReset) {
    auto a = std::make_unique<Sequence>();
    a->steps[3].notes[2] = SeqNote{72, 1.5f, 90, -4, 1, true, true};
    a->steps[3].GateProbabilityB = 0.25f;
    a->steps[3].VelocityProbRangeA = 3;
    a->steps[3].ParamRecord[1] = 64;
    auto b = std::make_unique<Sequence>();
    // A byte copy is valid only while Sequence stays trivially copyable; a string or vector member
    // would leave two records owning the same memory.
    std::memcpy(b.get(), a.get(), sizeof(Sequence));
    EXPECT_EQ(b->steps[3].notes[2].Pitch, 72);
    EXPECT_TRUE(b->steps[3].notes[2].IsTie);

    // The reset puts chances and their ranges back, here 0.25 to 1.0 and 3 to 50. Notes and
    // recorded lane values belong to the music and stay.
    b->steps[3].resetProbabilities();
    EXPECT_FLOAT_EQ(b->steps[3].GateProbabilityB, 1.0f);
    EXPECT_EQ(b->steps[3].VelocityProbRangeA, 50);
    EXPECT_EQ(b->steps[3].ParamRecord[1], 64);
    EXPECT_TRUE(b->steps[3].notes[2].Active);
}

}  // namespace
