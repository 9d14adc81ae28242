#include "engine/VoiceDac.h"
#include "contracts/SystemConstants.h"

#include <fcntl.h>

#include <array>
#include <atomic>
#include <cstdint>

#include "platform/I2c.h"

namespace {

constexpr int VOICE_COUNT = ENGINE_VOICES;
constexpr int DAC_BASE_ADDRESS = 0x48;

// One descriptor per DAC rather than one per bus: the address is selected once, so two threads
// writing different DACs of a bus never select each other's device.
std::array<std::atomic<int>, VOICE_COUNT> gDacFd = {-1, -1, -1, -1, -1, -1, -1, -1};

// Opens the voice's bus with its DAC selected, or returns -1.
int openDac(int voice) {
    const char* bus = voice < 4 ? "/dev/i2c-0" : "/dev/i2c-1";
    const int fd = platform::i2cOpen(bus, O_WRONLY);
    if (fd < 0) return -1;
    if (platform::i2cSetSlave(fd, DAC_BASE_ADDRESS + voice % 4) < 0) {
        platform::i2cClose(fd);
        return -1;
    }
    return fd;
}

// The kept descriptor of the voice's DAC, opened on first use; -1 when it cannot be opened (the
// next call tries again).
int dacDescriptor(int voice) {
    std::atomic<int>& kept = gDacFd[static_cast<std::size_t>(voice)];
    int fd = kept.load(std::memory_order_acquire);
    if (fd >= 0) return fd;
    fd = openDac(voice);
    if (fd < 0) return -1;
    int expected = -1;
    if (!kept.compare_exchange_strong(expected, fd, std::memory_order_acq_rel)) {
        platform::i2cClose(fd);  // another thread opened it first
        return expected;
    }
    return fd;
}

int sendToDac(int voice, const std::uint8_t (&msg)[3]) {
    if (voice < 0 || voice >= VOICE_COUNT) return -1;
    const int fd = dacDescriptor(voice);
    if (fd < 0) return -1;
    return platform::i2cWrite(fd, msg, sizeof msg) == static_cast<ssize_t>(sizeof msg) ? 0 : -1;
}

}  // namespace

int initVoiceDac(int voice) {
    return sendToDac(voice, {0x01, 0x00, 0x00});
}

int writeVoiceDac(int voice, int reg, int code) {
    return sendToDac(voice, {static_cast<std::uint8_t>(reg), static_cast<std::uint8_t>(code >> 4),
                             static_cast<std::uint8_t>(code << 4)});
}

void closeVoiceDacs() {
    for (std::atomic<int>& kept : gDacFd) {
        const int fd = kept.exchange(-1, std::memory_order_acq_rel);
        if (fd >= 0) platform::i2cClose(fd);
    }
}
