// The threads of a running child process, read from /proc: for tests of the built program that
// wait until one of its threads runs, or has run for a while.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <cstdint>
#include <string>

namespace testsupport {

// The thread id of the thread named `comm` (the kernel's first 15 characters of its name), or -1
// once timeout passed: each thread names itself once it runs, which can be a little after the
// start-up's last line on a loaded machine.
pid_t waitForThread(pid_t pid, const std::string& comm, std::chrono::milliseconds timeout);

// Waits until the thread named `comm` has been put on a CPU `runs` times (the kernel's scheduler
// statistics): the engine thread wakes once a period. False once timeout passed.
bool waitForThreadRuns(pid_t pid, const std::string& comm, std::uint64_t runs,
                       std::chrono::milliseconds timeout);

}  // namespace testsupport
