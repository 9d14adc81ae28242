// Mode switches and voice-split changes asked for by other threads, handed to the engine
// thread, which takes them at the start of a period.
#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <mutex>

struct EngineRequest {
    enum class Kind : std::uint8_t { Mode, Split };
    Kind kind = Kind::Mode;
    std::int32_t first = 0;   // the mode, or timbre A's count
    std::int32_t second = 0;  // timbre B's count
};

class EngineRequests {
  public:
    static constexpr std::uint32_t CAPACITY = 16;

    // Any thread but the engine thread. The request's ticket, its place in the order of all
    // requests counted from 1 (takenCount reaches it when it was taken); 0 when the queue is
    // full and the request is dropped.
    std::uint32_t post(const EngineRequest& request);
    // Engine thread: the oldest request; never blocks.
    bool take(EngineRequest& request);
    // Engine thread: how many requests it has taken.
    std::uint32_t takenCount() const { return head_.load(std::memory_order_relaxed); }

  private:
    std::mutex posting_;  // posting threads only: the engine thread never takes it
    std::array<EngineRequest, CAPACITY> ring_{};
    std::atomic<std::uint32_t> head_{0};  // next to take, engine thread
    std::atomic<std::uint32_t> tail_{0};  // next free, posting threads
};
