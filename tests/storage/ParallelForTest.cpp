// The start-up's parallel parse: every job runs once, and the helpers are not held to the one
// CPU of the loader thread that starts them.
#include "storage/ParallelFor.h"

#include <gtest/gtest.h>
#include <sched.h>
#include <unistd.h>

#include <array>
#include <atomic>

#include "platform/Threads.h"

namespace {

constexpr int JOBS = 256;

struct LoadRun {
    std::array<std::atomic<int>, JOBS> runs{};
    std::array<int, JOBS> cpuCount{};  // CPUs the job's thread may use
    std::array<pthread_t, JOBS> thread{};
    pthread_t loader{};
};

int allowedCpus(pthread_t thread) {
    cpu_set_t cpus;
    CPU_ZERO(&cpus);
    pthread_getaffinity_np(thread, sizeof cpus, &cpus);
    return CPU_COUNT(&cpus);
}

void* load(void* arg) {
    auto* run = static_cast<LoadRun*>(arg);
    run->loader = pthread_self();
    storage::parallelFor(JOBS, [run](int n) {
        run->runs[static_cast<std::size_t>(n)].fetch_add(1);
        run->cpuCount[static_cast<std::size_t>(n)] = allowedCpus(pthread_self());
        run->thread[static_cast<std::size_t>(n)] = pthread_self();
    });
    return nullptr;
}

TEST(ParallelFor, RunsEachJobOnceWithHelpersFreeOfTheLoadersCpu) {
    cpu_set_t process;
    CPU_ZERO(&process);
    ASSERT_EQ(sched_getaffinity(getpid(), sizeof process, &process), 0);
    const int processCpus = CPU_COUNT(&process);

    // Started as the patch loader is: an ordinary thread on CPU 0.
    LoadRun run;
    const pthread_t t = platform::startThread({"load-patch-thread", SCHED_OTHER, 0, 0}, load, &run);
    pthread_join(t, nullptr);
    for (int n = 0; n < JOBS; ++n) {
        SCOPED_TRACE(n);
        EXPECT_EQ(run.runs[static_cast<std::size_t>(n)].load(), 1);
        if (!pthread_equal(run.thread[static_cast<std::size_t>(n)], run.loader)) {
            EXPECT_EQ(run.cpuCount[static_cast<std::size_t>(n)], processCpus);
        }
    }
}

}  // namespace
