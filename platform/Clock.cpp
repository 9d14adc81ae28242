/*
 * Reads the system clocks and sleeps on them, unless a VirtualClock is installed in gVirtual,
 * which then answers instead. The free functions load that pointer on each call, and PeriodicTimer
 * is built on them, so it follows virtual time too. Within VirtualClock one mutex guards the time
 * and the sleep lists, and one condition variable carries both directions: advance wakes sleepers,
 * and sleepers wake waitForSleepers. The clock must outlive the calls that use it.
 */
#include "platform/Clock.h"
#include "platform/BlockingReport.h"

#include <time.h>

#include <algorithm>
#include <atomic>
#include <cerrno>

namespace platform {
namespace {

std::atomic<VirtualClock*> gVirtual{nullptr};

Nanos readClock(clockid_t id) {
    timespec ts{};
    clock_gettime(id, &ts);
    return std::chrono::seconds(ts.tv_sec) + Nanos(ts.tv_nsec);
}

// Splits off whole seconds and leaves the rest as nanoseconds: 1.5 s becomes 1 and 500000000. The
// time must not be negative, since the kernel rejects negative nanoseconds.
timespec toTimespec(Nanos t) {
    const auto s = std::chrono::duration_cast<std::chrono::seconds>(t);
    return timespec{static_cast<time_t>(s.count()), static_cast<long>((t - s).count())};
}

}  // namespace

Nanos monotonicNow() {
    if (VirtualClock* v = gVirtual.load()) return v->now();
    return readClock(CLOCK_MONOTONIC);
}

Nanos realtimeNow() {
    if (VirtualClock* v = gVirtual.load()) return v->realtime();
    return readClock(CLOCK_REALTIME);
}

int sleepFor(Nanos duration) {
    reportBlocking("sleep");
    if (VirtualClock* v = gVirtual.load()) return v->sleepUntil(v->now() + duration);
    const timespec ts = toTimespec(duration);
    return nanosleep(&ts, nullptr);
}

int sleepUntil(Nanos deadline) {
    reportBlocking("sleep");
    if (VirtualClock* v = gVirtual.load()) return v->sleepUntil(deadline);
    const timespec ts = toTimespec(deadline);
    const int rc = clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &ts, nullptr);
    if (rc == 0) return 0;
    // clock_nanosleep returns its error number instead of setting errno; this converts it to the
    // convention nanosleep has, which PeriodicTimer::wait relies on.
    errno = rc;
    return -1;
}

PeriodicTimer::PeriodicTimer(Nanos period) : period_(period), next_(monotonicNow() + period) {}

std::uint64_t PeriodicTimer::wait() {
    // The deadline is absolute, so sleeping again after a signal adds no drift.
    while (sleepUntil(next_) != 0 && errno == EINTR) {
    }
    const Nanos now = monotonicNow();
    std::uint64_t expiries = 1;
    next_ += period_;
    // Skips the expiries already missed and keeps the original grid. With a period of 10, next_ at
    // 20 and now at 45, next_ moves to 50 and 3 is returned. The period must be positive, or this
    // loop would not end.
    while (next_ <= now) {
        next_ += period_;
        ++expiries;
    }
    return expiries;
}

VirtualClock::VirtualClock(Mode mode, Nanos realtimeStart)
    : mode_(mode), realtimeStart_(realtimeStart) {
    gVirtual.store(this);
}

VirtualClock::~VirtualClock() {
    VirtualClock* self = this;
    // Uninstalls only itself: if another clock has been installed since, the exchange fails and
    // leaves that one in place.
    gVirtual.compare_exchange_strong(self, nullptr);
}

VirtualClock* VirtualClock::current() {
    return gVirtual.load();
}

Nanos VirtualClock::now() const {
    reportBlocking("virtual clock read");
    std::lock_guard<std::mutex> lock(mutex_);
    return now_;
}

Nanos VirtualClock::realtime() const {
    return realtimeStart_ + now();
}

void VirtualClock::advance(Nanos by) {
    std::lock_guard<std::mutex> lock(mutex_);
    now_ += by;
    cond_.notify_all();
}

int VirtualClock::sleepUntil(Nanos deadline) {
    std::unique_lock<std::mutex> lock(mutex_);
    sleeps_.push_back(deadline > now_ ? deadline - now_ : Nanos(0));
    if (mode_ == Mode::AutoAdvance) {
        if (deadline > now_) now_ = deadline;
        cond_.notify_all();
        return 0;
    }
    deadlines_.push_back(deadline);
    // Tells waitForSleepers about the new deadline before this thread blocks.
    cond_.notify_all();
    cond_.wait(lock, [&] { return now_ >= deadline; });
    // Erases a single entry, because other threads may be asleep on an equal deadline.
    deadlines_.erase(std::find(deadlines_.begin(), deadlines_.end(), deadline));
    cond_.notify_all();
    return 0;
}

bool VirtualClock::waitForSleepers(int n, std::chrono::milliseconds timeout) {
    std::unique_lock<std::mutex> lock(mutex_);
    return cond_.wait_for(lock, timeout, [&] {
        return std::count_if(deadlines_.begin(), deadlines_.end(),
                             [&](Nanos d) { return d > now_; }) >= n;
    });
}

// Also counts threads whose deadline has passed but which have not yet run on to remove it, unlike
// waitForSleepers.
int VirtualClock::sleepers() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return static_cast<int>(deadlines_.size());
}

std::optional<Nanos> VirtualClock::nextDeadline() const {
    std::lock_guard<std::mutex> lock(mutex_);
    if (deadlines_.empty()) return std::nullopt;
    return *std::min_element(deadlines_.begin(), deadlines_.end());
}

std::vector<Nanos> VirtualClock::sleeps() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return sleeps_;
}

}  // namespace platform
