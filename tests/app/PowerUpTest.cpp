// The power-up stages come in order, each followed by its half-second settle on the clock.
#include "app/PowerUp.h"

#include <gtest/gtest.h>

#include <vector>

#include "platform/Clock.h"

namespace {

using namespace std::chrono_literals;

TEST(PowerUp, FiveStagesInOrderEachFollowedByHalfASecond) {
    platform::VirtualClock clock(platform::VirtualClock::Mode::AutoAdvance);
    std::vector<std::uint8_t> enables;
    std::vector<std::size_t> sleepsBefore;
    app::powerUp([&](const app::PowerStage& stage) {
        enables.push_back(stage.enables);
        sleepsBefore.push_back(clock.sleeps().size());
    });
    EXPECT_EQ(enables, (std::vector<std::uint8_t>{0x00, 0x20, 0x23, 0x2F, 0x3F}));
    // Each stage is applied before its own wait, never two stages without a wait between.
    EXPECT_EQ(sleepsBefore, (std::vector<std::size_t>{0, 1, 2, 3, 4}));
    EXPECT_EQ(clock.sleeps(), std::vector<platform::Nanos>(5, 500ms));
    EXPECT_EQ(clock.now(), 2500ms);
}

}  // namespace
