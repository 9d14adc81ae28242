/*
 * Offers I2C calls that work on a real bus device or on a simulated one. i2cOpen() decides which:
 * it tries the device node and turns to the simulation only when there is none. Later calls ask
 * the simulation whether it owns the descriptor and otherwise go to the kernel. The simulation
 * keeps a selected address per descriptor, the register and channel values written, and a log of
 * transfers for tests to read, all under one mutex. An address has to be selected before any
 * transfer.
 */
#include "platform/I2c.h"

#include <fcntl.h>
#include <linux/i2c-dev.h>
#include <sys/eventfd.h>
#include <sys/ioctl.h>
#include <unistd.h>

extern "C" {
#include <i2c/smbus.h>
}

#include <algorithm>
#include <cerrno>
#include <cstdio>

#include "platform/BlockingReport.h"
#include "platform/DataRoot.h"

namespace platform {
namespace {

// Bus number of "/dev/i2c-N", else -1.
int busOf(const char* path) {
    // The %n gives the count of characters read, so trailing text is refused: for "/dev/i2c-1x"
    // used is 10 and path[10] is 'x', which gives -1.
    int bus = -1;
    int used = 0;
    if (!path || std::sscanf(path, "/dev/i2c-%d%n", &bus, &used) != 1 || path[used] != '\0')
        return -1;
    return bus;
}

}  // namespace

SimI2c& simI2c() {
    static SimI2c sim;
    return sim;
}

// --- The calls ---

int i2cOpen(const char* path, int flags) {
    reportBlocking("i2c open");
    const int bus = busOf(path);
    if (bus < 0) {
        errno = ENOENT;
        return -1;
    }
    // A device node under the root is the real bus; a FIFO or link planted there is refused
    // at once, so a trim write on the engine thread never waits on it.
    const int fd = openRootFile(path, flags);
    // Only a missing node leads to the simulation. Any other failure, such as a permission error,
    // goes back to the caller with its errno.
    if (fd >= 0 || errno != ENOENT) return fd;
    return simI2c().open(bus);
}

int i2cSetSlave(int fd, int address) {
    reportBlocking("i2c");
    if (simI2c().owns(fd)) return simI2c().setSlave(fd, address);
    return ::ioctl(fd, I2C_SLAVE, address);
}

ssize_t i2cWrite(int fd, const void* buf, std::size_t n) {
    reportBlocking("i2c");
    if (simI2c().owns(fd)) return simI2c().write(fd, static_cast<const std::uint8_t*>(buf), n);
    return ::write(fd, buf, n);
}

int i2cSmbusWriteByteData(int fd, std::uint8_t reg, std::uint8_t value) {
    reportBlocking("i2c");
    if (simI2c().owns(fd)) return simI2c().smbusWrite(fd, reg, value);
    return i2c_smbus_write_byte_data(fd, reg, value);
}

int i2cSmbusReadByteData(int fd, std::uint8_t reg) {
    reportBlocking("i2c");
    if (simI2c().owns(fd)) return simI2c().smbusRead(fd, reg);
    return i2c_smbus_read_byte_data(fd, reg);
}

int i2cClose(int fd) {
    reportBlocking("i2c close");
    if (simI2c().owns(fd)) return simI2c().close(fd);
    return ::close(fd);
}

// --- Simulation ---

void SimI2c::reset() {
    // handles_ is left alone, so descriptors open across a reset still work, keep their selected
    // address and count in openDescriptors().
    std::lock_guard<std::mutex> lock(mutex_);
    busPresent_[0] = busPresent_[1] = true;
    codecPresent_ = true;
    std::fill(std::begin(codecRegs_), std::end(codecRegs_), 0);
    for (auto& bus : dacs_)
        for (Dac& d : bus) d = Dac{};
    opens_[0] = opens_[1] = 0;
    log_.clear();
}

void SimI2c::setBusPresent(int bus, bool present) {
    std::lock_guard<std::mutex> lock(mutex_);
    if (bus >= 0 && bus < BUSES) busPresent_[bus] = present;
}

void SimI2c::setDevicePresent(int bus, int address, bool present) {
    std::lock_guard<std::mutex> lock(mutex_);
    if (bus == CODEC_BUS && address == CODEC_ADDRESS) codecPresent_ = present;
    // DACs sit at consecutive addresses, so the offset from the first is the array index.
    // Addresses outside the range are ignored.
    const int d = address - DAC_FIRST_ADDRESS;
    if (bus >= 0 && bus < BUSES && d >= 0 && d < DACS_PER_BUS) dacs_[bus][d].present = present;
}

// The caller holds mutex_. True also means that bus and address are in range, which write() relies
// on when it indexes dacs_.
bool SimI2c::devicePresentLocked(int bus, int address) const {
    if (bus == CODEC_BUS && address == CODEC_ADDRESS) return codecPresent_;
    const int d = address - DAC_FIRST_ADDRESS;
    return bus >= 0 && bus < BUSES && d >= 0 && d < DACS_PER_BUS && dacs_[bus][d].present;
}

std::vector<I2cTransfer> SimI2c::transfers() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return log_;
}

// Counts successful opens since the last reset, and closing does not lower it; openDescriptors()
// gives those open now.
int SimI2c::opens(int bus) const {
    std::lock_guard<std::mutex> lock(mutex_);
    return bus >= 0 && bus < BUSES ? opens_[bus] : 0;
}

int SimI2c::openDescriptors(int bus) const {
    std::lock_guard<std::mutex> lock(mutex_);
    return static_cast<int>(std::count_if(handles_.begin(), handles_.end(),
                                          [bus](const Handle& h) { return h.bus == bus; }));
}

std::uint8_t SimI2c::codecRegister(std::uint8_t reg) const {
    std::lock_guard<std::mutex> lock(mutex_);
    return codecRegs_[reg];
}

// Returns -1 for a bus, address or channel out of range. Presence is not checked, so the last
// value can be read after a device was taken away.
int SimI2c::dacChannel(int bus, int address, int channel) const {
    std::lock_guard<std::mutex> lock(mutex_);
    const int d = address - DAC_FIRST_ADDRESS;
    if (bus < 0 || bus >= BUSES || d < 0 || d >= DACS_PER_BUS || channel < 0 ||
        channel >= DAC_CHANNELS)
        return -1;
    return dacs_[bus][d].channel[channel];
}

bool SimI2c::dacStarted(int bus, int address) const {
    std::lock_guard<std::mutex> lock(mutex_);
    const int d = address - DAC_FIRST_ADDRESS;
    return bus >= 0 && bus < BUSES && d >= 0 && d < DACS_PER_BUS && dacs_[bus][d].started;
}

// Checks just the upper bound, since i2cOpen() has already turned negative bus numbers away.
int SimI2c::open(int bus) {
    std::lock_guard<std::mutex> lock(mutex_);
    if (bus >= BUSES || !busPresent_[bus]) {
        errno = ENOENT;
        return -1;
    }
    // An eventfd reserves a real descriptor number for the simulated device.
    const int fd = eventfd(0, EFD_CLOEXEC);
    if (fd < 0) return -1;
    ++opens_[bus];
    handles_.push_back(Handle{fd, bus, -1});
    return fd;
}

int SimI2c::close(int fd) {
    std::lock_guard<std::mutex> lock(mutex_);
    auto it = std::find_if(handles_.begin(), handles_.end(),
                           [fd](const Handle& h) { return h.fd == fd; });
    if (it == handles_.end()) {
        errno = EBADF;
        return -1;
    }
    // The entry and the descriptor go under one lock, so when the kernel hands the number out
    // again owns() does not claim it.
    handles_.erase(it);
    return ::close(fd);
}

bool SimI2c::owns(int fd) const {
    std::lock_guard<std::mutex> lock(mutex_);
    return std::any_of(handles_.begin(), handles_.end(),
                       [fd](const Handle& h) { return h.fd == fd; });
}

// The caller holds mutex_ and must not keep the pointer after releasing it, as open() and close()
// change handles_.
SimI2c::Handle* SimI2c::handle(int fd) {
    auto it = std::find_if(handles_.begin(), handles_.end(),
                           [fd](const Handle& h) { return h.fd == fd; });
    return it == handles_.end() ? nullptr : &*it;
}

int SimI2c::setSlave(int fd, int address) {
    std::lock_guard<std::mutex> lock(mutex_);
    Handle* h = handle(fd);
    if (!h || address < 0 || address > 0x7F) {
        // A known descriptor means the address was at fault, being outside the 7-bit range 0 to
        // 127.
        errno = h ? EINVAL : EBADF;
        return -1;
    }
    // As with i2c-dev, selecting an address does not ask whether a device answers there.
    h->address = address;
    return 0;
}

ssize_t SimI2c::write(int fd, const std::uint8_t* buf, std::size_t n) {
    std::lock_guard<std::mutex> lock(mutex_);
    Handle* h = handle(fd);
    if (!h) {
        errno = EBADF;
        return -1;
    }
    // A handle starts with address -1, so a transfer before setSlave() fails with ENXIO, just like
    // one to an absent device. Failed transfers are not logged.
    if (h->address < 0 || !devicePresentLocked(h->bus, h->address)) {
        errno = ENXIO;
        return -1;
    }
    log_.push_back(I2cTransfer{h->bus, h->address, I2cOp::Write, {buf, buf + n}});
    if (h->bus == CODEC_BUS && h->address == CODEC_ADDRESS) {
        // The first byte picks the register and the second is stored there. Further bytes appear
        // in the log but change no register.
        if (n >= 2) codecRegs_[buf[0]] = buf[1];
        return static_cast<ssize_t>(n);
    }
    Dac& dac = dacs_[h->bus][h->address - DAC_FIRST_ADDRESS];
    if (n == 3 && buf[0] == 0x01) dac.started = true;
    // First bytes 0x08 to 0x0F select channels 0 to 7. The 12-bit value is left-aligned in the
    // next two bytes: 0xAB and 0xC0 give 0xABC, and the low four bits are discarded.
    if (n == 3 && buf[0] >= 0x08 && buf[0] <= 0x0F)
        dac.channel[buf[0] - 0x08] = buf[1] << 4 | buf[2] >> 4;
    return static_cast<ssize_t>(n);
}

int SimI2c::smbusWrite(int fd, std::uint8_t reg, std::uint8_t value) {
    const std::uint8_t msg[2] = {reg, value};
    std::lock_guard<std::mutex> lock(mutex_);
    Handle* h = handle(fd);
    if (!h || h->address < 0 || !devicePresentLocked(h->bus, h->address)) {
        errno = h ? ENXIO : EBADF;
        return -1;
    }
    log_.push_back(I2cTransfer{h->bus, h->address, I2cOp::SmbusWrite, {msg, msg + 2}});
    // Only the codec stores the value; for a DAC this kind of write is logged and changes nothing
    // else.
    if (h->bus == CODEC_BUS && h->address == CODEC_ADDRESS) codecRegs_[reg] = value;
    return 0;
}

int SimI2c::smbusRead(int fd, std::uint8_t reg) {
    std::lock_guard<std::mutex> lock(mutex_);
    Handle* h = handle(fd);
    if (!h || h->address < 0 || !devicePresentLocked(h->bus, h->address)) {
        errno = h ? ENXIO : EBADF;
        return -1;
    }
    const std::uint8_t value =
        h->bus == CODEC_BUS && h->address == CODEC_ADDRESS ? codecRegs_[reg] : 0;
    // Logs the register together with the value returned, so a test sees what the caller read.
    // Results lie in 0 to 255 and cannot be mistaken for the -1 of a failure.
    log_.push_back(I2cTransfer{h->bus, h->address, I2cOp::SmbusRead, {reg, value}});
    return value;
}

}  // namespace platform
