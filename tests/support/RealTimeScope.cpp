// Blocking calls reach the innermost scope of their thread through the host layer's reporter.
#include "tests/support/RealTimeScope.h"

namespace testsupport {
namespace {
thread_local RealTimeScope* tInnermost = nullptr;
}

// Scopes form a per-thread list through outer_, so they must end in reverse order of their
// creation.
RealTimeScope::RealTimeScope()
    : outer_(tInnermost), previousReporter_(platform::setBlockingReporter(&onBlocking)) {
    tInnermost = this;
}

RealTimeScope::~RealTimeScope() {
    tInnermost = outer_;
    platform::setBlockingReporter(previousReporter_);
}

// A call counts in each enclosing scope too, not just the innermost. Only the first KEPT names are
// stored while the count goes on: ten calls leave a count of 10 and eight names. The pointers are
// kept as given, so the names must outlive the scope.
void RealTimeScope::onBlocking(const char* call) {
    for (RealTimeScope* s = tInnermost; s != nullptr; s = s->outer_) {
        if (static_cast<std::size_t>(s->blockingCount_) < KEPT) {
            s->calls_[static_cast<std::size_t>(s->blockingCount_)] = call;
        }
        ++s->blockingCount_;
    }
}

std::string RealTimeScope::describe() const {
    std::string text = std::to_string(allocations()) + " allocations, " +
                       std::to_string(blockingCount_) + " blocking calls";
    for (int i = 0; i < blockingCount_ && static_cast<std::size_t>(i) < KEPT; ++i) {
        text += i == 0 ? ": " : ", ";
        text += calls_[static_cast<std::size_t>(i)];
    }
    return text;
}

}  // namespace testsupport
