/*
 * Holds the driver's descriptor and three shared mappings, each used as two halves that change
 * roles together. A period starts with the blocking counter read; the counter then tells whether
 * the halves must be lined up with the driver again or can simply go on alternating. The Current
 * and Other pointers point into the mappings, so they are valid only between a successful open and
 * the close.
 */
#include "engine/DriverWindows.h"

#include <fcntl.h>
#include <sys/mman.h>

#include <cstdio>
#include <cstring>
#include <utility>

#include "contracts/BoardLayout.h"
#include "platform/Driver.h"

namespace pb = board;

namespace {

constexpr std::uint32_t RESYNC_ALWAYS = 0x1000;
constexpr std::int32_t CONTINUITY_FROM = 0x1080;
constexpr std::uint32_t LOGIC_READY = 1;
constexpr std::uint32_t LOGIC_READY_SWAPPED = 0x21;

// Returns nullptr on failure, with MAP_FAILED folded into it so that callers test one value. The
// descriptor can go at once because a mapping outlives it.
std::uint8_t* mapWindow(int window) {
    char name[96];
    std::snprintf(name, sizeof name, "%s%s", pb::DRIVER_PATH, pb::WINDOW_SUFFIX[window]);
    const int fd = platform::drvOpen(name, O_RDWR);
    if (fd < 0) return nullptr;
    void* p =
        platform::drvMmap(pb::WINDOW_BYTES[window], PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
    platform::drvClose(fd);
    return p == MAP_FAILED ? nullptr : static_cast<std::uint8_t*>(p);
}

std::uint32_t wordAt(const std::uint8_t* p) {
    std::uint32_t v;
    std::memcpy(&v, p, sizeof v);
    return v;
}

}  // namespace

DriverWindows::~DriverWindows() {
    close();
}

const char* DriverWindows::open() {
    const int fd = platform::drvOpen(pb::DRIVER_PATH, O_RDONLY);
    if (fd < 0) return pb::DRIVER_PATH;
    // Stored before the windows are mapped, so that close() also releases it when one of them
    // fails.
    driverFd_ = fd;
    mapper0Base_ = mapWindow(pb::VOICE_WINDOW);
    mapper2Base_ = mapWindow(pb::INPUT_WINDOW);
    mapper3Base_ = mapWindow(pb::CONTROL_WINDOW);
    const char* failed = mapper0Base_ == nullptr   ? pb::WINDOW_SUFFIX[pb::VOICE_WINDOW]
                         : mapper2Base_ == nullptr ? pb::WINDOW_SUFFIX[pb::INPUT_WINDOW]
                         : mapper3Base_ == nullptr ? pb::WINDOW_SUFFIX[pb::CONTROL_WINDOW]
                                                   : nullptr;
    if (failed != nullptr) {
        close();
        return failed;
    }
    mapper0Current_ = mapper0Base_;
    mapper0Other_ = mapper0Base_ + pb::HALF_BYTES[pb::VOICE_WINDOW];
    mapper3Current_ = mapper3Base_;
    mapper3Other_ = mapper3Base_ + pb::HALF_BYTES[pb::CONTROL_WINDOW];
    mapper2Current_ = mapper2Base_;
    mapper2Other_ = mapper2Base_ + pb::HALF_BYTES[pb::INPUT_WINDOW];
    // The voice window is cleared whole, both halves at once; in the control window only the LED
    // levels of each half are.
    std::memset(mapper0Base_, 0, pb::WINDOW_BYTES[pb::VOICE_WINDOW]);
    for (std::uint8_t* half : {mapper3Current_, mapper3Other_})
        std::memset(half + pb::LED_LEVELS, 0, pb::LED_COUNT);
    return nullptr;
}

// Copes with a partly completed open and with repeated calls, since each resource is tested first
// and reset afterwards.
void DriverWindows::close() {
    if (mapper0Base_ != nullptr)
        platform::drvUnmap(mapper0Base_, pb::WINDOW_BYTES[pb::VOICE_WINDOW]);
    if (mapper2Base_ != nullptr)
        platform::drvUnmap(mapper2Base_, pb::WINDOW_BYTES[pb::INPUT_WINDOW]);
    if (mapper3Base_ != nullptr)
        platform::drvUnmap(mapper3Base_, pb::WINDOW_BYTES[pb::CONTROL_WINDOW]);
    if (driverFd_ >= 0) platform::drvClose(driverFd_);
    driverFd_ = -1;
    mapper0Base_ = mapper0Current_ = mapper0Other_ = nullptr;
    mapper2Base_ = mapper2Current_ = mapper2Other_ = nullptr;
    mapper3Base_ = mapper3Current_ = mapper3Other_ = nullptr;
}

// For example 0x1083 after 0x1081 breaks, while 0x1050 after 0x1040 does not. Values from
// 0x80000000 up are negative as signed numbers and so skip the continuity test.
bool DriverWindows::counterBreaks(std::uint32_t v, std::uint32_t previous) {
    if (v == RESYNC_ALWAYS) return true;
    return static_cast<std::int32_t>(v) > CONTINUITY_FROM && v - previous != 1;
}

bool DriverWindows::waitPeriod(std::uint32_t& counter) {
    // Reads into a copy, so a failed or short read cannot disturb the caller's counter.
    std::uint32_t buf = counter;
    const bool ok =
        platform::drvRead(driverFd_, &buf, sizeof buf) == static_cast<ssize_t>(sizeof buf);
    if (ok) counter = buf;
    return ok;
}

void DriverWindows::resynchronise(std::uint32_t& counter) {
    platform::drvIoctl(driverFd_, pb::REQ_RESYNC);
    waitPeriod(counter);
    int s = 0;
    platform::drvIoctl(driverFd_, pb::REQ_BUFFER_STATE, &s);
    // Both words are read from the window's base, whichever half is current.
    fpgaBuild_.store(wordAt(mapper2Base_ + pb::LOGIC_BUILD), std::memory_order_relaxed);
    const std::uint32_t w = wordAt(mapper2Base_ + pb::LOGIC_STATE);
    // The halves are set outright, not swapped from where they stood, so the result does not
    // depend on earlier exchanges.
    mapper0Current_ = mapper0Base_;
    mapper0Other_ = mapper0Base_ + pb::HALF_BYTES[pb::VOICE_WINDOW];
    mapper3Current_ = mapper3Base_;
    mapper3Other_ = mapper3Base_ + pb::HALF_BYTES[pb::CONTROL_WINDOW];
    // In the reference assignment the input half is the opposite of the output halves.
    mapper2Current_ = mapper2Base_ + pb::HALF_BYTES[pb::INPUT_WINDOW];
    mapper2Other_ = mapper2Base_;
    // State 1 pairs with word 1 and any other state with 0x21; state 1 with 0x21, or an unknown
    // word, takes the opposite halves.
    const bool reference = (s == 1 && w == LOGIC_READY) || (s != 1 && w == LOGIC_READY_SWAPPED);
    if (!reference) exchange();
}

// All three pairs swap together, which keeps the input half opposite to the output halves after a
// resynchronisation.
void DriverWindows::exchange() {
    std::swap(mapper0Current_, mapper0Other_);
    std::swap(mapper3Current_, mapper3Other_);
    std::swap(mapper2Current_, mapper2Other_);
}

void DriverWindows::request(unsigned long request, int value) {
    if (driverFd_ < 0) return;
    // The driver gets the address of this local, so anything it writes back is dropped.
    int arg = value;
    platform::drvIoctl(driverFd_, request, &arg);
}

void DriverWindows::cancelReads() {
    if (driverFd_ >= 0) platform::drvCancelReads(driverFd_);
}
