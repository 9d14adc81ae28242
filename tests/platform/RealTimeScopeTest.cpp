// The real-time guard of the tests sees every kind of heap allocation and the host layer's
// blocking calls, and only those of its own thread.
#include "tests/support/RealTimeScope.h"

#include <fcntl.h>
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "platform/Clock.h"
#include "platform/DataRoot.h"
#include "platform/I2c.h"
#include "platform/MessageQueue.h"
#include "platform/Random.h"
#include "tests/support/TempRoot.h"

namespace {

using namespace std::chrono_literals;

// Keeps the compiler from dropping an allocation whose result is never used.
void* volatile gSink = nullptr;

TEST(RealTimeScope, CountsEveryKindOfAllocation) {
    const std::vector<std::pair<const char*, std::function<void()>>> cases = {
        {"malloc",
         [] {
             gSink = std::malloc(24);
             std::free(gSink);
         }},
        {"calloc",
         [] {
             gSink = std::calloc(3, 8);
             std::free(gSink);
         }},
        {"realloc",
         [] {
             void* p = std::realloc(nullptr, 16);
             gSink = p;
             std::free(p);
         }},
        {"aligned_alloc",
         [] {
             gSink = std::aligned_alloc(64, 128);
             std::free(gSink);
         }},
        {"operator new",
         [] {
             int* p = new int(3);
             gSink = p;
             delete p;
         }},
        {"string",
         [] {
             std::string s(200, 'x');
             gSink = s.data();
         }},
    };
    for (const auto& [name, allocate] : cases) {
#ifdef __SANITIZE_THREAD__
        // The thread sanitizer's allocation hook misses aligned allocations.
        if (std::string(name) == "aligned_alloc") continue;
#endif
        testsupport::RealTimeScope scope;
        allocate();
        EXPECT_EQ(scope.allocations(), 1u) << name;
        EXPECT_FALSE(scope.clean()) << name;
    }
    // Growing a block with realloc counts each call.
    testsupport::RealTimeScope scope;
    void* p = std::malloc(8);
    p = std::realloc(p, 4096);
    gSink = p;
    std::free(p);
    EXPECT_EQ(scope.allocations(), 2u);
}

TEST(RealTimeScope, BlockingHostCallsReportThemselves) {
    testsupport::TempRoot root;
    platform::VirtualClock clock(platform::VirtualClock::Mode::AutoAdvance);
    const std::vector<std::pair<const char*, std::function<void()>>> cases = {
        {"virtual clock read", [] { (void)platform::monotonicNow(); }},
        {"sleep", [] { platform::sleepFor(1ms); }},
        {"data root lock", [] { (void)platform::dataRoot(); }},
        {"file read",
         [] {
             std::uint8_t b;
             (void)platform::readRandomBytes(&b, 1);
         }},
        {"message queue", [] { (void)platform::mqCurrentMessages(3); }},
        {"i2c open", [] { platform::i2cClose(platform::i2cOpen("/dev/i2c-0", O_RDWR)); }},
    };
    for (const auto& [name, call] : cases) {
        // Allocations of the calls themselves do not matter here.
        testsupport::RealTimeScope scope;
        call();
        EXPECT_GE(scope.blockingCalls(), 1) << name;
        EXPECT_NE(scope.describe().find(name), std::string::npos) << scope.describe();
    }
}

TEST(RealTimeScope, SeesOnlyItsOwnThreadAndEndsWithItsScope) {
    platform::VirtualClock clock(platform::VirtualClock::Mode::AutoAdvance);
    std::atomic<bool> go{false};
    std::thread other([&] {
        while (!go) std::this_thread::yield();
        (void)platform::monotonicNow();
        gSink = std::malloc(10);
        std::free(gSink);
    });
    {
        testsupport::RealTimeScope scope;
        go = true;
        other.join();
        EXPECT_EQ(scope.blockingCalls(), 0);
    }
    testsupport::RealTimeScope scope;
    {
        testsupport::RealTimeScope inner;
        (void)platform::monotonicNow();
        EXPECT_EQ(inner.blockingCalls(), 1);
    }
    EXPECT_EQ(scope.blockingCalls(), 1);  // the outer scope saw the inner one's call too
}

TEST(RealTimeScope, NoReportsOutsideAScope) {
    platform::VirtualClock clock(platform::VirtualClock::Mode::AutoAdvance);
    { testsupport::RealTimeScope scope; }
    // With no reporter installed the call only runs.
    EXPECT_EQ(platform::setBlockingReporter(nullptr), nullptr);
    (void)platform::monotonicNow();
}

}  // namespace
