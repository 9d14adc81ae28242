/*
 * Plays engine periods on one thread and, with a hand-off, serves the posted blocks on a second
 * one that counts them. Each turn of the loop waits for a period, then either resynchronises after
 * a counter break or renders and exchanges the halves. Stopping ends the loop thread first, so
 * nothing posts any more when the hand-off is stopped and its worker joined.
 */
#include "tests/support/StandInLoop.h"

#include <chrono>
#include <cstring>

#include "contracts/BoardLayout.h"

namespace testsupport {

StandInLoop::StandInLoop(platform::Handoff* handoff, int workMicros)
    : handoff_(handoff), workMicros_(workMicros) {
    windows_.open();
}

StandInLoop::~StandInLoop() {
    stop();
}

void StandInLoop::start() {
    thread_ = std::thread([this] { run(); });
    if (handoff_)
        worker_ = std::thread([this] {
            while (handoff_->serve([this] {
                if (workMicros_ > 0)
                    std::this_thread::sleep_for(std::chrono::microseconds(workMicros_));
                ++blocks_;
            })) {
            }
        });
}

void StandInLoop::stop() {
    // The flag is set before the reads are cancelled, so a loop coming back from its wait finds it
    // set.
    stop_ = true;
    windows_.cancelReads();
    if (thread_.joinable()) thread_.join();
    if (handoff_) handoff_->stop();
    if (worker_.joinable()) worker_.join();
}

void StandInLoop::render() {
    // Mark this period's counter where the board reads it back.
    const auto low = static_cast<std::uint16_t>(counter_);
    // Takes the low 16 bits only: counter 0x12345 is written as 0x2345, while the next copy
    // carries all 32.
    std::memcpy(windows_.mapper0Current_, &low, sizeof low);
    std::memcpy(windows_.mapper3Current_ + board::CLOCK_OUT, &counter_, sizeof counter_);
    std::memcpy(&lastClockStatus_, windows_.mapper2Current_ + board::CLOCK_STATUS,
                sizeof lastClockStatus_);
    if (onRender) onRender(windows_.mapper3Current_);
    if (handoff_) handoff_->post([] {});
}

void StandInLoop::run() {
    if (!windows_.isOpen()) return;
    while (!stop_) {
        // Kept before the wait overwrites counter_, since the break check needs both values.
        const std::uint32_t previous = counter_;
        if (!windows_.waitPeriod(counter_)) break;
        if (DriverWindows::counterBreaks(counter_, previous)) {
            lastRendered_ = false;
            ++resyncs_;
            windows_.resynchronise(counter_);
            continue;
        }
        render();
        windows_.exchange();
        lastRendered_ = true;
        ++renders_;
    }
}

}  // namespace testsupport
