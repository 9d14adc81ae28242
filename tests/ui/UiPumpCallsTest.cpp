// Calls handed to the UI pump: run in the order they came on the serving thread, their caller
// woken when they ran; a call no loop serves in time is withdrawn and never runs.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>
#include <vector>

#include "ui/UiPumpCalls.h"

namespace {

using namespace std::chrono_literals;

TEST(UiPumpCallsTest, CallsRunOnTheServingThreadInOrderAndWakeTheirCallers) {
    ui::UiPumpCalls calls;
    std::vector<int> order;  // written by the serving thread only
    std::thread::id ranOn;
    ui::UiPumpCall first([&] { order.push_back(1); });
    ui::UiPumpCall second([&] {
        order.push_back(2);
        ranOn = std::this_thread::get_id();
    });
    calls.post(first);
    calls.post(second);
    EXPECT_FALSE(first.done());

    std::atomic<bool> running{true};
    std::thread pump([&] {
        while (running.load()) {
            calls.serve();
            std::this_thread::sleep_for(2ms);
        }
    });
    EXPECT_TRUE(calls.wait(second, 5s));
    EXPECT_TRUE(first.done());
    EXPECT_EQ(order, (std::vector<int>{1, 2}));
    EXPECT_NE(ranOn, std::this_thread::get_id());

    // A call that asks for another gets it at once instead of waiting for itself.
    int value = 0;
    EXPECT_TRUE(calls.run([&] { calls.run([&] { value = 42; }, 5s); }, 5s));
    EXPECT_EQ(value, 42);
    running.store(false);
    pump.join();
}

TEST(UiPumpCallsTest, ACallNoLoopServesInTimeIsWithdrawn) {
    ui::UiPumpCalls calls;
    bool ran = false;
    EXPECT_FALSE(calls.run([&] { ran = true; }, 20ms));
    {
        ui::UiPumpCall dropped([&] { ran = true; });
        calls.post(dropped);
    }
    ui::UiPumpCall kept([] {});
    calls.post(kept);
    calls.serve();
    EXPECT_FALSE(ran) << "neither the late nor the dropped call runs";
    EXPECT_TRUE(kept.done()) << "the queue still serves the calls left in it";
}

}  // namespace
