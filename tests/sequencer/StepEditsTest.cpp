/*
 * Checks the edits that copy, halve and double steps, and the rounding of note offsets. numbered()
 * marks step i with pitch 100 + i and tagOf() turns that back into i, so after an edit the tags
 * show where a step's contents came from. Length is the index of the last step, one less than the
 * number of steps.
 */
#include "sequencer/StepEdits.h"

#include <gtest/gtest.h>

#include <memory>

namespace {

// Steps tagged by the pitch of their first note.
std::unique_ptr<Sequence> numbered(int length) {
    auto s = std::make_unique<Sequence>();
    s->Length = length;
    for (int i = 0; i < SEQ_STEP_COUNT; ++i) {
        s->steps[i].notes[0].Pitch = 100 + i;
        s->steps[i].notes[0].Active = true;
    }
    return s;
}

// Gives -1 when the first note is off, so a cleared step cannot pass for one that was copied.
int tagOf(const Sequence& s, int step) {
    return s.steps[step].notes[0].Active ? s.steps[step].notes[0].Pitch - 100 : -1;
}

TEST(StepEdits, RangeCopyStaysInsideAndCopiesTheCountAsked) {
    struct Case {
        int length, from, count, to, written;
    } cases[] = {
        {15, 0, 4, 8, 4},     // plain copy of four steps
        {3, 0, 4, 8, 4},      // a four-step sequence copies all four (not Length = 3)
        {63, 40, 16, 56, 8},  // would run past step 63: stops there
        {63, 60, 10, 0, 4},   // source runs out at step 63
        {7, 0, 16, 2, 8},     // at most one sequence's worth
        {15, 5, 0, 9, 0},     // nothing asked
        {15, 70, 2, 0, 0},    // outside the steps
    };
    for (const Case& c : cases) {
        auto s = numbered(c.length);
        EXPECT_EQ(copyStepRange(*s, c.from, c.count, c.to), c.written) << c.from << "->" << c.to;
        for (int i = 0; i < SEQ_STEP_COUNT; ++i) {
            // Steps inside the written range carry their source's tag and the rest keep their own.
            // For 40 to 56 with 16 asked, only 56 to 63 change, and they hold 40 to 47.
            const bool copied = i >= c.to && i < c.to + c.written;
            EXPECT_EQ(tagOf(*s, i), copied ? c.from + (i - c.to) : i) << "step " << i;
        }
    }
}

// Both directions are needed: copying 2 to 7 onto 4 upwards in place would overwrite step 4 before
// it is read, and copying 4 to 9 onto 2 downwards would fail the same way.
TEST(StepEdits, OverlappingRangeCopiesAsIfTakenOutFirst) {
    auto s = numbered(15);
    EXPECT_EQ(copyStepRange(*s, 2, 6, 4), 6);
    for (int i = 0; i < 6; ++i) EXPECT_EQ(tagOf(*s, 4 + i), 2 + i);
    auto t = numbered(15);
    EXPECT_EQ(copyStepRange(*t, 4, 6, 2), 6);
    for (int i = 0; i < 6; ++i) EXPECT_EQ(tagOf(*t, 2 + i), 4 + i);
}

TEST(StepEdits, CopyOutsideTheStepsChangesNothing) {
    auto o = numbered(63);
    copyStep(*o, 3, 64);
    copyStep(*o, -1, 3);
    EXPECT_EQ(tagOf(*o, 3), 3);
    // A refused copy must not mark the sequence as needing a save.
    EXPECT_FALSE(o->modified);
}

TEST(StepEdits, HalvingAndDoublingLengths) {
    struct Case {
        int length;
        int halved, doubled;
    } cases[] = {{15, 7, 31}, {0, 0, 1}, {1, 0, 3}, {2, 0, 5}, {63, 31, 63}, {40, 19, 63}};
    // Halving works on the step count and rounds down, but leaves at least one step: Length 40 is
    // 41 steps, then 20, so 19. Doubling gives 2 * Length + 1, limited to 63, so 2 becomes 5.
    for (const Case& c : cases) {
        auto h = numbered(c.length);
        halveSteps(*h, false, TimbreFilter{});
        EXPECT_EQ(h->Length, c.halved) << c.length;
        auto d = numbered(c.length);
        doubleSteps(*d, false);
        EXPECT_EQ(d->Length, c.doubled) << c.length;
    }

    auto copy = numbered(2);
    doubleSteps(*copy, true);
    EXPECT_EQ(copy->Length, 5);
    EXPECT_EQ(tagOf(*copy, 3), 0);
    EXPECT_EQ(tagOf(*copy, 5), 2);
    // Only steps 3 to 5 receive the copy of 0 to 2; step 6 lies past the new end and keeps its
    // contents.
    EXPECT_EQ(tagOf(*copy, 6), 6);
}

TEST(StepEdits, HalveAndClearClearsOnlyTheCutStepsOfTheFilteredTimbre) {
    auto s = numbered(7);
    s->steps[5].notes[1] = SeqNote{70, 0.5f, 100, 0, 1, false, true};
    s->steps[5].coinTossNotes[0] = SeqNote{71, 0.5f, 100, 0, 1, false, true};
    s->steps[5].GateProbabilityA = 0.3f;
    halveSteps(*s, true, TimbreFilter{true, 1});
    EXPECT_EQ(s->Length, 3);
    EXPECT_TRUE(s->steps[5].notes[0].Active);  // timbre A kept
    EXPECT_FALSE(s->steps[5].notes[1].Active);
    EXPECT_FALSE(s->steps[5].coinTossNotes[0].Active);
    // Length 7 becomes 3, which cuts steps 4 to 7. The timbre filter limits which notes are
    // cleared, but the chances of a cut step are reset for timbre A as well.
    EXPECT_FLOAT_EQ(s->steps[5].GateProbabilityA, 1.0f);
    EXPECT_TRUE(s->steps[3].notes[0].Active);
}

// Modes 1, 2 and 3 round to multiples of 6, 12 and 24, with an exact half going towards zero: 3
// gives 0 and -18 gives -12. In mode 4 the step decides: the even step gives 0, while the odd
// steps give 24 for a positive offset and -24 otherwise.
TEST(StepEdits, OffsetQuantiseModes) {
    struct Case {
        int offset, mode, step, expected;
    } cases[] = {
        {5, 0, 0, 5},  {4, 1, 0, 6},  {3, 1, 0, 0},     {-4, 1, 0, -6},  {-9, 1, 0, -6},
        {7, 2, 0, 12}, {6, 2, 0, 0},  {-18, 2, 0, -12}, {13, 3, 0, 24},  {-13, 3, 0, -24},
        {12, 3, 0, 0}, {5, 4, 1, 24}, {0, 4, 1, -24},   {-5, 4, 3, -24}, {9, 4, 2, 0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(quantiseOffset(c.offset, c.mode, c.step), c.expected)
            << c.offset << " mode " << c.mode << " step " << c.step;
}

}  // namespace
