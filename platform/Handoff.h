// The hand-off between the engine thread and the modulation thread: one mutex, one condition
// variable and a work-ready flag. Stepped pacing waits until every hand-off is idle.
#pragma once

#include <chrono>
#include <condition_variable>
#include <mutex>

namespace platform {

class Handoff {
  public:
    Handoff();
    ~Handoff();
    Handoff(const Handoff&) = delete;
    Handoff& operator=(const Handoff&) = delete;

    // Engine thread: under the mutex, runs exchange() (the block pointer swap), sets the
    // work-ready flag and signals the worker. Waits while the worker computes a block.
    template <class F>
    void post(F&& exchange) {
        std::lock_guard<std::mutex> lock(mutex_);
        exchange();
        workReady_ = true;
        cond_.notify_one();
    }

    // Worker thread: waits for posted work, then runs compute() holding the mutex for the
    // whole block. Returns false, without computing, once stop() was called.
    template <class F>
    bool serve(F&& compute) {
        std::unique_lock<std::mutex> lock(mutex_);
        cond_.wait(lock, [this] { return workReady_ || stopped_; });
        if (stopped_) return false;
        workReady_ = false;
        busy_ = true;
        compute();
        busy_ = false;
        idleCond_.notify_all();
        return true;
    }

    // Wakes the worker; every later serve() returns false at once.
    void stop();
    // No work posted and none being computed.
    bool idle();
    // Test side: waits until every hand-off in the process is idle; false on time-out.
    static bool waitAllIdle(std::chrono::milliseconds timeout);

  private:
    bool waitIdle(std::chrono::steady_clock::time_point deadline);

    std::mutex mutex_;
    std::condition_variable cond_;
    std::condition_variable idleCond_;
    bool workReady_ = false;  // written by the engine thread, cleared by the worker
    bool busy_ = false;       // worker only
    bool stopped_ = false;
};

}  // namespace platform
