// Runs independent jobs 0..count-1 on the machine's cores; for start-up loads that parse many
// files, each job touching only its own data. The helpers may run on any core even when the
// calling thread is pinned to one (the start-up's loader threads are).
#pragma once

#include <algorithm>
#include <atomic>
#include <thread>
#include <vector>

#include "platform/Threads.h"

namespace storage {

template <class Job>
void parallelFor(int count, Job job) {
    const unsigned cores = std::max(1u, std::thread::hardware_concurrency());
    const int workers = static_cast<int>(std::min<unsigned>(cores, 8u));
    std::atomic<int> next{0};
    const auto work = [&] {
        for (int i = next.fetch_add(1); i < count; i = next.fetch_add(1)) job(i);
    };
    std::vector<std::thread> threads;
    for (int w = 1; w < workers && w < count; ++w)
        threads.emplace_back([&] {
            platform::allowEveryCpu();
            work();
        });
    work();
    for (std::thread& t : threads) t.join();
}

}  // namespace storage
