#include <gtest/gtest.h>

#include <cstdint>

#include "engine/DriverWindows.h"

namespace {

TEST(DriverWindows, CounterBreaksOnTheFirstCounterAndOnGapsPastTheSettlingPeriods) {
    struct Case {
        std::uint32_t counter;
        std::uint32_t previous;
        bool breaks;
    };
    const Case cases[] = {
        {0x1000, 0x0fff, true},   // the driver's first period, even when it follows
        {0x1001, 0x1000, false},  // settling: gaps pass unnoticed up to 0x1080
        {0x1050, 0x1010, false},
        {0x1080, 0x1070, false},
        {0x1081, 0x1080, false},  // from here every period must follow by one
        {0x1082, 0x1080, true},
        {0x1081, 0x1081, true},  // the same period twice
        {0x7fffffff, 0x7ffffffe, false},
        {0x80000000, 0x7fffffff, false},  // negative as a signed number: no check
    };
    for (const Case& c : cases) {
        EXPECT_EQ(DriverWindows::counterBreaks(c.counter, c.previous), c.breaks)
            << std::hex << c.counter << " after " << c.previous;
    }
}

}  // namespace
