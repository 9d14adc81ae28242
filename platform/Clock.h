// Time for the whole system: monotonic and real-time clocks, sleeps and periodic timers. A test
// installs a VirtualClock to run them on virtual time without waiting.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <optional>
#include <vector>

namespace platform {

using Nanos = std::chrono::nanoseconds;

Nanos monotonicNow();
Nanos realtimeNow();  // since the epoch

// nanosleep: 0, or -1 with EINTR when a signal cut it short (not resumed).
int sleepFor(Nanos duration);
// Sleeps until a monotonic time.
int sleepUntil(Nanos monotonicDeadline);

// A periodic timer on the monotonic clock, first expiry one period after construction.
class PeriodicTimer {
  public:
    explicit PeriodicTimer(Nanos period);
    // Waits for the next expiry; returns how many expiries passed since the last wait (more
    // than 1 after an overrun), like a timerfd read.
    std::uint64_t wait();

  private:
    Nanos period_;
    Nanos next_;
};

// Virtual time. Installed by construction, removed by destruction; one at a time.
//   AutoAdvance: every sleep advances the clock by its duration and returns at once (for code
//   that sleeps on the calling thread, like the power-up stages).
//   Manual: sleepers block until the test advances the clock past their deadline.
// The test thread drives it; any thread may sleep on it.
class VirtualClock {
  public:
    enum class Mode { AutoAdvance, Manual };
    explicit VirtualClock(Mode mode, Nanos realtimeStart = std::chrono::seconds(1700000000));
    ~VirtualClock();
    VirtualClock(const VirtualClock&) = delete;
    VirtualClock& operator=(const VirtualClock&) = delete;

    static VirtualClock* current();

    Nanos now() const;  // monotonic, from 0
    Nanos realtime() const;
    void advance(Nanos by);
    // Waits until at least n threads sleep on the clock with deadlines still ahead, so every
    // sleeper that an advance woke has run on and slept again (or left); false on time-out.
    bool waitForSleepers(int n, std::chrono::milliseconds timeout = std::chrono::seconds(5));
    int sleepers() const;
    // The earliest deadline of the threads asleep now (none when nobody sleeps).
    std::optional<Nanos> nextDeadline() const;
    // Every sleep requested so far (durations), in order.
    std::vector<Nanos> sleeps() const;

    int sleepUntil(Nanos deadline);

  private:
    const Mode mode_;
    const Nanos realtimeStart_;
    mutable std::mutex mutex_;
    std::condition_variable cond_;
    Nanos now_{0};
    std::vector<Nanos> deadlines_;  // of the threads asleep now
    std::vector<Nanos> sleeps_;
};

}  // namespace platform
