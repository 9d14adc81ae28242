// The encoder read: raw counts to steps, detent unwrapping across the 14-bit wrap, the
// reversal jitter guard.
#include "ui/UiEncoder.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

// Each case is a run of raw counts with their times in milliseconds and the step each read must
// return. The reads go in order through one reader, since each result depends on the counts and
// times before it. Two raw counts make one step.
struct Read {
    int raw;
    int ms;
    int step;
};

struct Case {
    const char* name;
    int reference;
    std::vector<Read> reads;
};

// Across the wrap, 16383 to 1 is a difference of -16382; adding 16384 gives 2 counts, so one step
// up and not thousands down.
TEST(UiEncoderTest, RawCountsToSteps) {
    const std::vector<Case> cases = {
        {"first read after start reports nothing though the raw reference is 0",
         100,
         {{100, 0, 0}}},
        {"half a detent reports nothing, the second count a step",
         100,
         {{100, 0, 0}, {101, 30, 0}, {102, 60, 1}, {104, 90, 1}, {106, 120, 1}}},
        {"turning down gives -1 a detent", 100, {{100, 0, 0}, {98, 30, -1}, {96, 60, -1}}},
        {"turning up across the wrap", 16383, {{16383, 0, 0}, {1, 30, 1}, {3, 60, 1}, {5, 90, 1}}},
        {"turning down across the wrap",
         0,
         {{0, 0, 0}, {16382, 30, -1}, {16380, 60, -1}, {16378, 90, -1}}},
        {"a half-detent reversal within a second of the sub-detent movement is jitter",
         100,
         {{100, 0, 0}, {102, 30, 1}, {101, 60, 0}}},
        {"a reversal after the guard's second is a step",
         100,
         {{100, 0, 0}, {102, 30, 1}, {101, 1500, -1}, {99, 1530, -1}}},
        {"a full detent back right after a step is held once by the guard",
         100,
         {{100, 0, 0}, {102, 30, 1}, {100, 60, 0}, {98, 90, -1}}},
    };
    // A new reader for each case keeps the position and the guard's time from carrying over into
    // the next one.
    for (const Case& c : cases) {
        ui::EncoderReader reader;
        reader.setReference(static_cast<std::uint16_t>(c.reference));
        for (std::size_t i = 0; i < c.reads.size(); ++i) {
            const Read& r = c.reads[i];
            EXPECT_EQ(reader.read(static_cast<std::uint16_t>(r.raw), r.ms), r.step)
                << c.name << ", read " << i << " raw " << r.raw;
        }
    }
}

}  // namespace
