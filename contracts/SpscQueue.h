// A fixed-size queue between exactly one producer thread and one consumer thread, without a
// lock: neither side ever waits for the other, so a real-time thread may produce into it.
#pragma once

#include <array>
#include <atomic>
#include <cstddef>

template <class T, std::size_t N>
class SpscQueue {
    static_assert(N >= 2 && (N & (N - 1)) == 0, "the capacity is a power of two");

  public:
    // Producer: false (and nothing is queued) when the queue is full.
    bool push(const T& item) {
        const std::size_t tail = tail_.load(std::memory_order_relaxed);
        if (tail - head_.load(std::memory_order_acquire) == N) return false;
        items_[tail & (N - 1)] = item;
        tail_.store(tail + 1, std::memory_order_release);
        return true;
    }

    // Consumer: false when the queue is empty.
    bool pop(T& item) {
        const std::size_t head = head_.load(std::memory_order_relaxed);
        if (head == tail_.load(std::memory_order_acquire)) return false;
        item = items_[head & (N - 1)];
        head_.store(head + 1, std::memory_order_release);
        return true;
    }

    static constexpr std::size_t capacity() { return N; }

  private:
    std::array<T, N> items_{};
    // Counts of items pushed and popped; only their difference matters.
    alignas(64) std::atomic<std::size_t> tail_{0};
    alignas(64) std::atomic<std::size_t> head_{0};
};
