// Short calls another thread hands to the UI pump (a test reading a screen's labels, say): the
// pump runs them once a loop, after its own work, so they see the screens as it left them and
// never race its drawing. The caller waits on a condition variable, not in a spin.
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <thread>

namespace ui {

class UiPumpCalls;

// One call, owned by the thread that hands it over (usually on its stack).
class UiPumpCall {
  public:
    explicit UiPumpCall(std::function<void()> body) : body_(std::move(body)) {}
    // Withdraws the call if it is still queued; waits for it if the pump is running it.
    ~UiPumpCall();
    UiPumpCall(const UiPumpCall&) = delete;
    UiPumpCall& operator=(const UiPumpCall&) = delete;

    // The pump has run the call (acquire: what the call wrote is visible).
    bool done() const { return done_.load(std::memory_order_acquire); }

  private:
    friend class UiPumpCalls;
    std::function<void()> body_;
    // Guarded by the owner's mutex.
    UiPumpCalls* owner_ = nullptr;
    UiPumpCall* next_ = nullptr;
    bool queued_ = false;
    bool running_ = false;
    // Set by the pump, read by the caller.
    std::atomic<bool> done_{false};
};

class UiPumpCalls {
  public:
    // Any thread: queues the call for the next pump loop. A call is posted once.
    void post(UiPumpCall& call);
    // Any thread but the pump: waits until the call ran. False when no pump loop ran it within
    // the limit; it is then withdrawn and never runs.
    bool wait(UiPumpCall& call, std::chrono::milliseconds limit);
    // Posts the body and waits for it; on the pump thread, inside a call, runs it at once.
    bool run(std::function<void()> body, std::chrono::milliseconds limit);
    // Pump thread, once a loop: runs every call queued so far, in the order they came.
    void serve();

  private:
    friend class UiPumpCall;
    void unlinkLocked(UiPumpCall& call);

    std::mutex mutex_;
    std::condition_variable served_;
    UiPumpCall* first_ = nullptr;
    UiPumpCall* last_ = nullptr;
    // The thread running calls now; written by it, read by run() on any thread.
    std::atomic<std::thread::id> serving_{};
};

}  // namespace ui
