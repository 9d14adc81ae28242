#include "engine/VoiceDac.h"

#include <fcntl.h>

#include <cstdint>

#include "platform/I2c.h"

namespace {

constexpr int VOICE_COUNT = 8;
constexpr int DAC_BASE_ADDRESS = 0x48;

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

}  // namespace

int initVoiceDac(int voice) {
    if (voice < 0 || voice >= VOICE_COUNT) return -1;
    const int fd = openDac(voice);
    if (fd < 0) return -1;
    const std::uint8_t msg[3] = {0x01, 0x00, 0x00};
    const auto written = platform::i2cWrite(fd, msg, sizeof msg);
    platform::i2cClose(fd);
    return written == static_cast<ssize_t>(sizeof msg) ? 0 : -1;
}

int writeVoiceDac(int voice, int reg, int code) {
    if (voice < 0 || voice >= VOICE_COUNT) return -1;
    const int fd = openDac(voice);
    if (fd < 0) return -1;
    const std::uint8_t msg[3] = {static_cast<std::uint8_t>(reg),
                                 static_cast<std::uint8_t>(code >> 4),
                                 static_cast<std::uint8_t>(code << 4)};
    const auto written = platform::i2cWrite(fd, msg, sizeof msg);
    platform::i2cClose(fd);
    return written == static_cast<ssize_t>(sizeof msg) ? 0 : -1;
}
