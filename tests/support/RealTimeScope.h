// A scope in which the calling thread promises real-time behaviour: it counts the thread's heap
// allocations and records the host layer's blocking calls (locks, file I/O, sleeps, a virtual
// clock read) the thread makes, so a test can show a per-period path does neither.
#pragma once

#include <array>
#include <cstddef>
#include <string>

#include "platform/BlockingReport.h"
#include "tests/support/AllocCounter.h"

namespace testsupport {

class RealTimeScope {
  public:
    RealTimeScope();
    ~RealTimeScope();
    RealTimeScope(const RealTimeScope&) = delete;
    RealTimeScope& operator=(const RealTimeScope&) = delete;

    std::size_t allocations() const { return allocations_.count(); }
    int blockingCalls() const { return blockingCount_; }
    // Neither allocations nor blocking calls so far.
    bool clean() const { return allocations() == 0 && blockingCount_ == 0; }
    // For a failure message: the counts and the first blocking calls by name.
    std::string describe() const;

  private:
    static void onBlocking(const char* call);

    static constexpr std::size_t KEPT = 8;
    AllocCounter allocations_;
    std::array<const char*, KEPT> calls_{};
    int blockingCount_ = 0;
    RealTimeScope* outer_;
    platform::BlockingReporter previousReporter_;
};

}  // namespace testsupport
