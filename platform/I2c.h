// I2C bus access shaped like open + ioctl(I2C_SLAVE) + write + the SMBus byte calls. Where the
// data root holds "/dev/i2c-N" it is opened as an i2c-dev device through libi2c; otherwise the
// call reaches the simulated bus (SimI2c).
#pragma once

#include <sys/types.h>

#include <cstddef>
#include <cstdint>
#include <mutex>
#include <vector>

namespace platform {

// open(2) of "/dev/i2c-N" (a system path). -1 with errno (ENOENT for a missing bus).
int i2cOpen(const char* path, int flags);
// ioctl(fd, I2C_SLAVE, address): selects the 7-bit device address.
int i2cSetSlave(int fd, int address);
// write(2): one message to the selected device; -1 with ENXIO when no device answers.
ssize_t i2cWrite(int fd, const void* buf, std::size_t n);
// i2c_smbus_write_byte_data / i2c_smbus_read_byte_data: 0 or the byte read, -1 on failure.
int i2cSmbusWriteByteData(int fd, std::uint8_t reg, std::uint8_t value);
int i2cSmbusReadByteData(int fd, std::uint8_t reg);
int i2cClose(int fd);

enum class I2cOp : std::uint8_t { Write, SmbusWrite, SmbusRead };

struct I2cTransfer {
    int bus = 0;
    int address = 0;
    I2cOp op = I2cOp::Write;
    std::vector<std::uint8_t> bytes;  // Write: the message; SMBus: register, value
};

// The simulated buses 0 and 1: the audio codec at 0x10 on bus 1 (a register file) and the trim
// DACs at 0x48-0x4B on both buses (eight 12-bit channels each). Every answered transfer is
// logged; calls come from any thread and take the simulation's lock.
class SimI2c {
  public:
    static constexpr int BUSES = 2;
    static constexpr int CODEC_BUS = 1;
    static constexpr int CODEC_ADDRESS = 0x10;
    static constexpr int DAC_FIRST_ADDRESS = 0x48;
    static constexpr int DACS_PER_BUS = 4;
    static constexpr int DAC_CHANNELS = 8;

    // Back to every device present, registers and channels 0, logs empty.
    void reset();
    void setBusPresent(int bus, bool present);
    void setDevicePresent(int bus, int address, bool present);

    std::vector<I2cTransfer> transfers() const;
    // Opens of a bus so far, and descriptors of it still open.
    int opens(int bus) const;
    int openDescriptors(int bus) const;
    std::uint8_t codecRegister(std::uint8_t reg) const;
    // Last code written to a DAC channel, -1 before any write.
    int dacChannel(int bus, int address, int channel) const;
    bool dacStarted(int bus, int address) const;

    // Used by the I2C calls.
    int open(int bus);
    int close(int fd);
    bool owns(int fd) const;
    int setSlave(int fd, int address);
    ssize_t write(int fd, const std::uint8_t* buf, std::size_t n);
    int smbusWrite(int fd, std::uint8_t reg, std::uint8_t value);
    int smbusRead(int fd, std::uint8_t reg);

  private:
    struct Handle {
        int fd;
        int bus;
        int address;
    };
    struct Dac {
        bool present = true;
        bool started = false;
        int channel[DAC_CHANNELS] = {-1, -1, -1, -1, -1, -1, -1, -1};
    };
    Handle* handle(int fd);
    bool devicePresentLocked(int bus, int address) const;

    mutable std::mutex mutex_;
    bool busPresent_[BUSES] = {true, true};
    bool codecPresent_ = true;
    std::uint8_t codecRegs_[256] = {};
    Dac dacs_[BUSES][DACS_PER_BUS];
    int opens_[BUSES] = {0, 0};
    std::vector<Handle> handles_;
    std::vector<I2cTransfer> log_;
};

SimI2c& simI2c();

}  // namespace platform
