// The lock-free hand-over queue: order, capacity, and one producer against one consumer.
#include "contracts/SpscQueue.h"

#include <gtest/gtest.h>

#include <thread>

TEST(SpscQueue, KeepsOrderRefusesWhenFullAndWrapsAround) {
    SpscQueue<int, 4> q;
    int out = 0;
    EXPECT_FALSE(q.pop(out));
    // Three rounds send twelve values through four places, so the storage is reused. The value 10
    // * round + i differs in each round, which exposes a leftover from an earlier one.
    for (int round = 0; round < 3; ++round) {
        for (int i = 0; i < 4; ++i) EXPECT_TRUE(q.push(10 * round + i));
        EXPECT_FALSE(q.push(99)) << "a full queue takes nothing";
        for (int i = 0; i < 4; ++i) {
            ASSERT_TRUE(q.pop(out));
            EXPECT_EQ(out, 10 * round + i);
        }
        EXPECT_FALSE(q.pop(out));
    }
}

TEST(SpscQueue, ProducerAndConsumerThreadsLoseNothing) {
    constexpr int COUNT = 200000;
    SpscQueue<int, 16> q;
    std::thread producer([&] {
        for (int i = 0; i < COUNT; ++i)
            while (!q.push(i)) std::this_thread::yield();
    });
    int expected = 0;
    int out = 0;
    while (expected < COUNT) {
        if (!q.pop(out)) {
            std::this_thread::yield();
            continue;
        }
        // Only successful pops advance expected, so a lost, repeated or reordered value shows up
        // at the first mismatch.
        ASSERT_EQ(out, expected);
        ++expected;
    }
    // Once the producer has been joined nothing more can arrive, so the empty queue proves there
    // were no extra values.
    producer.join();
    EXPECT_FALSE(q.pop(out));
}
