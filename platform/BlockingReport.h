// Lets a test see the host layer's blocking calls (locks, file I/O, sleeps) made by a thread
// that must never block. Each blocking call reports itself to the calling thread's reporter;
// the program installs none, so a report costs one thread-local load and a branch.
#pragma once

namespace platform {

// Called with a short, static name of the blocking call ("sleep", "file read", ...). It runs on
// the blocking thread, so it must neither allocate nor block.
using BlockingReporter = void (*)(const char* call);

namespace detail {
inline thread_local BlockingReporter tBlockingReporter = nullptr;
}

// Installs the calling thread's reporter (nullptr removes it) and returns the previous one.
inline BlockingReporter setBlockingReporter(BlockingReporter reporter) {
    const BlockingReporter previous = detail::tBlockingReporter;
    detail::tBlockingReporter = reporter;
    return previous;
}

inline void reportBlocking(const char* call) {
    if (detail::tBlockingReporter != nullptr) detail::tBlockingReporter(call);
}

}  // namespace platform
