// A stand-in for the engine's period thread around the engine's own driver windows: blocks on
// the driver, resynchronises and exchanges halves as the engine does, and marks what it wrote
// and read, so tests can check the simulated board against it.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <thread>

#include "engine/DriverWindows.h"
#include "platform/Handoff.h"

namespace testsupport {

class StandInLoop {
  public:
    // With a hand-off, every rendered period posts one block to a worker thread that takes
    // workMicros to compute it.
    explicit StandInLoop(platform::Handoff* handoff = nullptr, int workMicros = 0);

    // Called on the loop's thread in every rendered period with the current control half, as
    // the engine's cycle would fill it. Set before start().
    std::function<void(std::uint8_t* controlHalf)> onRender;
    ~StandInLoop();

    bool mapped() const { return windows_.isOpen(); }
    void start();
    void stop();

    // Read by the test while the loop is blocked (stepped pacing).
    std::uint32_t counter() const { return counter_; }
    int renders() const { return renders_.load(); }
    int resyncs() const { return resyncs_; }
    bool lastPeriodRendered() const { return lastRendered_; }
    std::uint32_t lastClockStatusSeen() const { return lastClockStatus_; }
    std::uint32_t fpgaBuild() const { return windows_.fpgaBuild_.load(); }
    bool outputsInUpperHalf() const { return windows_.mapper0Current_ != windows_.mapper0Base_; }
    int blocksComputed() const { return blocks_.load(); }

  private:
    void run();
    void render();

    platform::Handoff* handoff_;
    int workMicros_;
    DriverWindows windows_;
    std::uint32_t counter_ = 0;
    std::uint32_t lastClockStatus_ = 0;
    std::atomic<int> renders_{0};  // also read while the loop runs
    int resyncs_ = 0;
    bool lastRendered_ = false;
    std::atomic<bool> stop_{false};
    std::atomic<int> blocks_{0};
    std::thread thread_;
    std::thread worker_;
};

}  // namespace testsupport
