// The lock-free published copy: a reader gets whole publishes only, while the writer runs.
#include "contracts/PublishedCopy.h"

#include <gtest/gtest.h>

#include <array>
#include <atomic>
#include <cstdint>
#include <thread>

#include "tests/support/Sanitizers.h"

namespace {

// An odd size, so the last word is partly used.
struct Odd {
    std::array<std::uint8_t, 13> bytes{};
};

// Every word carries the same generation: a read mixing two publishes shows two values.
struct Generation {
    std::array<std::uint32_t, 600> words{};
    static Generation of(std::uint32_t n) {
        Generation g;
        g.words.fill(n);
        return g;
    }
};

TEST(PublishedCopy, ReadsTheInitialAndThenTheLatestValueByteForByte) {
    Odd first;
    first.bytes.fill(0xA5);
    PublishedCopy<Odd> copy(first);
    EXPECT_EQ(copy.read().bytes, first.bytes);
    EXPECT_EQ(copy.publishCount(), 1u);
    Odd next;
    for (std::size_t i = 0; i < next.bytes.size(); ++i)
        next.bytes[i] = static_cast<std::uint8_t>(i + 1);
    copy.publish(next);
    copy.publish(next);
    EXPECT_EQ(copy.read().bytes, next.bytes);
    EXPECT_EQ(copy.publishCount(), 3u);
}

TEST(PublishedCopy, ReadersOnOtherThreadsNeverSeeHalfOfAPublish) {
    const std::uint32_t count = static_cast<std::uint32_t>(testsupport::scaledCount(20000, 2000));
    PublishedCopy<Generation> copy(Generation::of(0));
    std::atomic<bool> done{false};
    std::atomic<int> torn{0};
    std::atomic<int> backwards{0};
    std::atomic<int> reads{0};
    auto reader = [&] {
        std::uint32_t last = 0;
        while (!done.load(std::memory_order_acquire)) {
            const Generation g = copy.read();
            for (std::uint32_t w : g.words)
                if (w != g.words[0]) {
                    torn.fetch_add(1);
                    break;
                }
            if (g.words[0] < last) backwards.fetch_add(1);
            last = g.words[0];
            reads.fetch_add(1);
        }
    };
    std::thread r1(reader);
    std::thread r2(reader);
    for (std::uint32_t n = 1; n <= count; ++n) copy.publish(Generation::of(n));
    // Let the readers take at least a few reads of the last value too.
    while (reads.load() < 10) std::this_thread::yield();
    done.store(true, std::memory_order_release);
    r1.join();
    r2.join();
    EXPECT_EQ(torn.load(), 0);
    EXPECT_EQ(backwards.load(), 0);
    EXPECT_EQ(copy.read().words[0], count);
}

}  // namespace
