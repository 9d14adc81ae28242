/*
 * Checks the platform clock against real time and under a VirtualClock, which takes over sleeps
 * and timers while it exists. In AutoAdvance mode a sleep moves time forward itself; in Manual
 * mode threads block until the test calls advance.
 */
#include "platform/Clock.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

namespace {

using namespace std::chrono_literals;
using platform::VirtualClock;

TEST(Clock, RealClocksMoveAndSleepsWait) {
    const auto t0 = platform::monotonicNow();
    EXPECT_EQ(platform::sleepFor(2ms), 0);
    EXPECT_GE(platform::monotonicNow() - t0, 2ms);
    EXPECT_GT(platform::realtimeNow(), std::chrono::seconds(1600000000));
}

TEST(Clock, AutoAdvanceRunsStagedSleepsWithoutWaiting) {
    VirtualClock clock(VirtualClock::Mode::AutoAdvance);
    const auto wallStart = std::chrono::steady_clock::now();
    for (int stage = 0; stage < 5; ++stage) platform::sleepFor(500ms);
    // Waiting would take 2.5 s; the bound leaves room for a loaded machine.
    EXPECT_LT(std::chrono::steady_clock::now() - wallStart, 1000ms);
    // Virtual monotonic time starts at 0 and real time at a fixed 1700000000 s, so five sleeps of
    // 500 ms give exact values.
    EXPECT_EQ(platform::monotonicNow(), 2500ms);
    EXPECT_EQ(clock.sleeps(), std::vector<platform::Nanos>(5, 500ms));
    EXPECT_EQ(platform::realtimeNow(), std::chrono::seconds(1700000000) + 2500ms);
}

TEST(Clock, ManualTimeReleasesPeriodicTimersTickByTick) {
    VirtualClock clock(VirtualClock::Mode::Manual);
    std::atomic<int> ticks{0};
    std::atomic<std::uint64_t> lastExpiries{0};
    std::atomic<bool> stop{false};
    std::thread tuner([&] {
        platform::PeriodicTimer timer(15ms);
        while (!stop) {
            lastExpiries = timer.wait();
            ++ticks;
        }
    });
    for (int i = 1; i <= 10; ++i) {
        // The timer must be waiting before time moves. The second wait shows that its thread has
        // come round again, so the tick is already counted.
        ASSERT_TRUE(clock.waitForSleepers(1));
        clock.advance(15ms);
        ASSERT_TRUE(clock.waitForSleepers(1));
        EXPECT_EQ(ticks, i);
    }
    // An overrun of three periods is reported by the next wait.
    clock.advance(45ms);
    ASSERT_TRUE(clock.waitForSleepers(1));
    EXPECT_EQ(lastExpiries, 3u);
    // Set before the last advance, because the thread looks at it only after wait() returns.
    stop = true;
    clock.advance(15ms);
    tuner.join();
}

TEST(Clock, ManualSleepWaitsForTheTest) {
    VirtualClock clock(VirtualClock::Mode::Manual);
    std::atomic<bool> woke{false};
    std::thread ui([&] {
        platform::sleepFor(33ms);
        woke = true;
    });
    ASSERT_TRUE(clock.waitForSleepers(1));
    clock.advance(32ms);
    // Real time, giving a thread woken too early the chance to show it.
    std::this_thread::sleep_for(5ms);
    EXPECT_FALSE(woke);
    clock.advance(1ms);
    ui.join();
    EXPECT_TRUE(woke);
}

}  // namespace
