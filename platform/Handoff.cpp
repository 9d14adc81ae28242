/*
 * Keeps a process-wide table of hand-offs for waitAllIdle() to walk, and holds the stop and idle
 * checks that complete post() and serve().
 */
#include "platform/Handoff.h"

#include <algorithm>
#include <array>

namespace platform {
namespace {

// Hand-offs are long-lived objects; a small fixed registry is enough.
constexpr std::size_t MAX_HANDOFFS = 16;
std::mutex gRegistryMutex;
std::array<Handoff*, MAX_HANDOFFS> gRegistry{};

}  // namespace

Handoff::Handoff() {
    std::lock_guard<std::mutex> lock(gRegistryMutex);
    auto slot = std::find(gRegistry.begin(), gRegistry.end(), nullptr);
    if (slot != gRegistry.end()) *slot = this;
}

Handoff::~Handoff() {
    std::lock_guard<std::mutex> lock(gRegistryMutex);
    std::replace(gRegistry.begin(), gRegistry.end(), this, static_cast<Handoff*>(nullptr));
}

void Handoff::stop() {
    std::lock_guard<std::mutex> lock(mutex_);
    stopped_ = true;
    cond_.notify_all();
    idleCond_.notify_all();
}

bool Handoff::idle() {
    std::lock_guard<std::mutex> lock(mutex_);
    // Being stopped counts as idle, since serve() takes no more work then.
    return stopped_ || (!workReady_ && !busy_);
}

bool Handoff::waitIdle(std::chrono::steady_clock::time_point deadline) {
    std::unique_lock<std::mutex> lock(mutex_);
    return idleCond_.wait_until(lock, deadline,
                                [this] { return stopped_ || (!workReady_ && !busy_); });
}

bool Handoff::waitAllIdle(std::chrono::milliseconds timeout) {
    // One deadline covers the whole walk: of 100 ms, a first wait of 60 leaves 40 for the rest.
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    // Held through the waits, so a registered Handoff cannot finish its destructor while its
    // pointer is in use.
    std::lock_guard<std::mutex> lock(gRegistryMutex);
    for (Handoff* h : gRegistry)
        if (h && !h->waitIdle(deadline)) return false;
    return true;
}

}  // namespace platform
