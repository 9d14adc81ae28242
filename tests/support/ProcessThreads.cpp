/*
 * Polls the /proc entries of another process every 10 ms until a thread with a given name exists,
 * or until the scheduler has run it often enough. The second wait finds the thread through the
 * first, then follows it by id.
 */
#include "tests/support/ProcessThreads.h"

#include <filesystem>
#include <fstream>
#include <thread>

namespace testsupport {

pid_t waitForThread(pid_t pid, const std::string& comm, std::chrono::milliseconds timeout) {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    const std::string tasks = "/proc/" + std::to_string(pid) + "/task";
    // The check at the end gives even a zero timeout one full scan.
    do {
        // With an error code, a process without a task folder gives an empty listing instead of an
        // exception.
        std::error_code error;
        for (const auto& entry : std::filesystem::directory_iterator(tasks, error)) {
            std::ifstream file(entry.path() / "comm");
            std::string name;
            std::getline(file, name);
            if (name == comm) return std::stoi(entry.path().filename().string());
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    } while (std::chrono::steady_clock::now() < deadline);
    return -1;
}

namespace {

std::uint64_t threadRuns(pid_t pid, pid_t tid) {
    // "time on a CPU, time waiting for one, number of times run"
    std::ifstream file("/proc/" + std::to_string(pid) + "/task/" + std::to_string(tid) +
                       "/schedstat");
    std::uint64_t onCpu = 0;
    std::uint64_t waiting = 0;
    std::uint64_t runs = 0;
    // An unreadable file counts as zero runs, so the caller keeps polling until its deadline.
    if (!(file >> onCpu >> waiting >> runs)) return 0;
    return runs;
}

}  // namespace

bool waitForThreadRuns(pid_t pid, const std::string& comm, std::uint64_t runs,
                       std::chrono::milliseconds timeout) {
    // Taken before the search, so finding the thread and counting its runs share one timeout.
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    const pid_t tid = waitForThread(pid, comm, timeout);
    if (tid < 0) return false;
    while (threadRuns(pid, tid) < runs) {
        if (std::chrono::steady_clock::now() >= deadline) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return true;
}

}  // namespace testsupport
