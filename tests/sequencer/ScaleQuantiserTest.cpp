/*
 * Checks quantizeToScale against scale degrees written out a second time, so a slip in the SCALES
 * move table cannot confirm itself. inScale looks an offset up in DEGREES, and the tests go from a
 * few major-scale examples through a sweep of scales, roots and notes to the top edge of the note
 * range. DEGREES and SCALES are indexed by the same scale number, so a scale added or moved in one
 * must be added or moved in the other.
 */
#include "sequencer/ScaleQuantiser.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

// The degrees of every scale, written out apart from the move table they must agree with.
const std::vector<std::vector<int>> DEGREES = {
    {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11},
    {0, 2, 4, 5, 7, 9, 11},
    {0, 2, 3, 5, 7, 8, 10},
    {0, 2, 3, 5, 7, 8, 11},
    {0, 2, 3, 5, 7, 9, 11},
    {0, 3, 5, 6, 7, 10},
    {0, 2, 3, 4, 7, 9},
    {0, 3, 5, 7, 10},
    {0, 2, 4, 7, 9},
    {0, 2, 4, 6, 8, 10},
    {0, 2, 3, 5, 6, 8, 9, 11},
    {0, 1, 3, 4, 6, 7, 9, 10},
    {0, 2, 3, 5, 7, 9, 10},
    {0, 1, 3, 5, 7, 8, 10},
    {0, 2, 4, 6, 7, 9, 11},
    {0, 2, 4, 5, 7, 9, 10},
    {0, 1, 3, 5, 6, 8, 10},
};

bool inScale(int scale, int offset) {
    for (int d : DEGREES[scale])
        if (d == offset) return true;
    return false;
}

TEST(ScaleQuantiser, MajorExamples) {
    struct Case {
        int note, expected;
    } cases[] = {{61, 62}, {66, 65}, {70, 71}, {59, 59}, {58, 59}, {60, 60}, {48, 48}, {49, 50}};
    // Offsets count from the root in both directions: 49 lies 11 below 60, which makes it offset
    // 1, so it moves up to 50 just as 61 moves up to 62.
    for (const Case& c : cases) EXPECT_EQ(quantizeToScale(1, 60, c.note), c.expected) << c.note;
}

TEST(ScaleQuantiser, EveryScaleAndRootLandsOnANearbyDegreeInRange) {
    // Fatal on purpose: the loops below index both tables by scale number, and a shorter DEGREES
    // would be read past its end.
    ASSERT_EQ(SCALES.size(), DEGREES.size());
    for (int scale = 0; scale < SEQ_SCALE_COUNT; ++scale) {
        for (int offset = 0; offset < 12; ++offset) {
            EXPECT_EQ(SCALES[scale].moves[offset] == 0, inScale(scale, offset))
                << SCALES[scale].name << " offset " << offset;
        }
        for (int root = SEQ_SCALE_ROOT_MIN; root <= SEQ_SCALE_ROOT_MAX; ++root) {
            for (int n = 0; n <= 127; ++n) {
                const int q = quantizeToScale(scale, root, n);
                ASSERT_GE(q, 0);
                ASSERT_LE(q, 127) << SCALES[scale].name << " root " << root << " note " << n;
                // A C++ remainder keeps the sign of the dividend, so 12 is added for notes below
                // the root: with root 60, note 58 gives -2 and then offset 10.
                EXPECT_TRUE(inScale(scale, ((q - root) % 12 + 12) % 12))
                    << SCALES[scale].name << " root " << root << " note " << n << " -> " << q;
                // Within two semitones, or an octave further in where the note range ends.
                const int distance = q - n;
                EXPECT_TRUE((distance >= -2 && distance <= 2) || (n > 115 && distance >= -14) ||
                            (n < 12 && distance <= 14))
                    << SCALES[scale].name << " root " << root << " note " << n << " -> " << q;
                if (inScale(scale, ((n - root) % 12 + 12) % 12)) {
                    EXPECT_EQ(q, n);
                }
            }
        }
    }
}

TEST(ScaleQuantiser, TopOfTheRangeStaysPlayable) {
    // Major from B: 127 is offset 8 and moves up to 128, which is no note; an octave lower.
    EXPECT_EQ(quantizeToScale(1, 71, 127), 116);
    EXPECT_EQ(quantizeToScale(0, 60, 127), 127);
    // This overload takes scale and root from the record. Scale 7 has the offsets 0, 3, 5, 7 and
    // 10, so 63 over root 62 is offset 1 and falls back to the root.
    Sequence s;
    s.Scale = 7;
    s.ScaleRoot = 62;
    EXPECT_EQ(quantizeToScale(s, 63), 62);
}

}  // namespace
