#include "tests/support/StandInLoop.h"

#include <fcntl.h>
#include <sys/mman.h>

#include <chrono>
#include <cstring>
#include <string>

#include "contracts/BoardLayout.h"
#include "platform/Driver.h"

namespace testsupport {
namespace pb = ::board;

namespace {

std::uint8_t* mapWindow(int window, std::size_t bytes) {
    const std::string name = std::string(pb::DRIVER_PATH) + pb::WINDOW_SUFFIX[window];
    int fd = platform::drvOpen(name.c_str(), O_RDWR);
    if (fd < 0) return nullptr;
    void* p = platform::drvMmap(bytes, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
    platform::drvClose(fd);
    return p == MAP_FAILED ? nullptr : static_cast<std::uint8_t*>(p);
}

}  // namespace

StandInLoop::StandInLoop(platform::Handoff* handoff, int workMicros)
    : handoff_(handoff), workMicros_(workMicros) {
    fd_ = platform::drvOpen(pb::DRIVER_PATH, O_RDONLY);
    outBase_ = mapWindow(pb::VOICE_WINDOW, pb::WINDOW_BYTES[pb::VOICE_WINDOW]);
    ctrlBase_ = mapWindow(pb::CONTROL_WINDOW, pb::WINDOW_BYTES[pb::CONTROL_WINDOW]);
    inBase_ = mapWindow(pb::INPUT_WINDOW, pb::WINDOW_BYTES[pb::INPUT_WINDOW]);
    mapped_ = fd_ >= 0 && outBase_ && ctrlBase_ && inBase_;
    if (!mapped_) return;
    // The bring-up's first assignment; the first resynchronisation replaces it.
    outCur_ = outBase_;
    outOther_ = outBase_ + 0x4000;
    ctrlCur_ = ctrlBase_;
    ctrlOther_ = ctrlBase_ + 0x400;
    inCur_ = inBase_;
    inOther_ = inBase_ + 0x400;
}

StandInLoop::~StandInLoop() {
    stop();
    if (outBase_) platform::drvUnmap(outBase_, pb::WINDOW_BYTES[pb::VOICE_WINDOW]);
    if (ctrlBase_) platform::drvUnmap(ctrlBase_, pb::WINDOW_BYTES[pb::CONTROL_WINDOW]);
    if (inBase_) platform::drvUnmap(inBase_, pb::WINDOW_BYTES[pb::INPUT_WINDOW]);
    if (fd_ >= 0) platform::drvClose(fd_);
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
    stop_ = true;
    if (fd_ >= 0) platform::drvCancelReads(fd_);
    if (thread_.joinable()) thread_.join();
    if (handoff_) handoff_->stop();
    if (worker_.joinable()) worker_.join();
}

void StandInLoop::swapHalves() {
    std::swap(outCur_, outOther_);
    std::swap(ctrlCur_, ctrlOther_);
    std::swap(inCur_, inOther_);
}

void StandInLoop::render() {
    // Mark this period's counter where the board reads it back.
    const auto low = static_cast<std::uint16_t>(counter_);
    std::memcpy(outCur_, &low, sizeof low);
    std::memcpy(ctrlCur_ + pb::CLOCK_OUT, &counter_, sizeof counter_);
    std::memcpy(&lastClockStatus_, inCur_ + pb::CLOCK_STATUS, sizeof lastClockStatus_);
    if (onRender) onRender(ctrlCur_);
    if (handoff_) handoff_->post([] {});
}

void StandInLoop::run() {
    std::uint32_t buf = 0;
    while (!stop_) {
        const std::uint32_t previous = counter_;
        if (platform::drvRead(fd_, &buf, sizeof buf) < 0) break;
        const std::uint32_t v = buf;
        const bool resync =
            v == pb::FIRST_COUNTER || (static_cast<std::int32_t>(v) > 0x1080 && v - previous != 1);
        counter_ = v;
        if (!resync) {
            render();
            swapHalves();
            lastRendered_ = true;
            ++renders_;
            continue;
        }
        lastRendered_ = false;
        ++resyncs_;
        platform::drvIoctl(fd_, pb::REQ_RESYNC);
        if (platform::drvRead(fd_, &buf, sizeof buf) < 0) break;
        counter_ = buf;
        int s = 0;
        platform::drvIoctl(fd_, pb::REQ_BUFFER_STATE, &s);
        std::uint32_t w = 0;
        std::memcpy(&fpgaBuild_, inBase_ + pb::LOGIC_BUILD, sizeof fpgaBuild_);
        std::memcpy(&w, inBase_ + pb::LOGIC_STATE, sizeof w);
        outCur_ = outBase_;
        outOther_ = outBase_ + 0x4000;
        ctrlCur_ = ctrlBase_;
        ctrlOther_ = ctrlBase_ + 0x400;
        inCur_ = inBase_ + 0x400;
        inOther_ = inBase_;
        if (!((s == 1 && w == 1) || (s != 1 && w == 0x21))) swapHalves();
    }
}

}  // namespace testsupport
