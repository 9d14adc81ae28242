/*
 * Passes requests through a ring: posters queue on a mutex, while the engine thread takes without
 * locking.
 */
#include "engine/EngineRequests.h"

std::uint32_t EngineRequests::post(const EngineRequest& request) {
    std::lock_guard<std::mutex> lock(posting_);
    const std::uint32_t tail = tail_.load(std::memory_order_relaxed);
    // The counters are not reduced to the ring size: tail 18 and head 2 mean 16 waiting, full.
    if (tail - head_.load(std::memory_order_acquire) >= CAPACITY) return 0;
    ring_[tail % CAPACITY] = request;
    tail_.store(tail + 1, std::memory_order_release);
    return tail + 1;
}

bool EngineRequests::take(EngineRequest& request) {
    const std::uint32_t head = head_.load(std::memory_order_relaxed);
    if (head == tail_.load(std::memory_order_acquire)) return false;
    request = ring_[head % CAPACITY];
    head_.store(head + 1, std::memory_order_release);
    return true;
}
