/*
 * Passes driver-style calls to the current SimBoard, which is looked up again on each call that
 * needs one. A path chooses between the driver and a window only at open; after that the
 * descriptor decides, through isDriverFd. Mapping and unmapping need no board, just the descriptor
 * or the address.
 */
#include "platform/Driver.h"

#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string_view>

#include "contracts/BoardLayout.h"
#include "platform/BlockingReport.h"
#include "platform/SimBoard.h"

namespace platform {
namespace {

// -1 for the driver itself, 0..3 for a window, -2 for any other name.
int deviceIndex(std::string_view path) {
    const std::string_view driver = board::DRIVER_PATH;
    // substr clamps, so a path shorter than the driver's name compares unequal here, and the
    // substr below never starts past its end.
    if (path.substr(0, driver.size()) != driver) return -2;
    const std::string_view rest = path.substr(driver.size());
    if (rest.empty()) return -1;
    // The whole rest must match: with ",mapper2" as the third suffix, that rest gives 2, while
    // ",mapper21" gives -2.
    for (int w = 0; w < 4; ++w)
        if (rest == board::WINDOW_SUFFIX[w]) return w;
    return -2;
}

}  // namespace

int drvOpen(const char* path, int flags) {
    reportBlocking("driver open");
    SimBoard* b = SimBoard::current();
    const int index = path ? deviceIndex(path) : -2;
    if (!b || index == -2) {
        errno = ENOENT;
        return -1;
    }
    return index == -1 ? b->openDriver() : b->openWindow(index, flags);
}

void* drvMmap(std::size_t length, int prot, int flags, int fd, off_t offset) {
    reportBlocking("driver map");
    struct stat st {};
    if (fstat(fd, &st) != 0) return MAP_FAILED;
    // Only window descriptors have a size; the driver itself cannot be mapped.
    if (st.st_size <= 0 || offset != 0 || length == 0 ||
        length > static_cast<std::size_t>(st.st_size)) {
        errno = EINVAL;
        return MAP_FAILED;
    }
    return mmap(nullptr, length, prot, flags, fd, 0);
}

int drvUnmap(void* addr, std::size_t length) {
    return munmap(addr, length);
}

int drvClose(int fd) {
    reportBlocking("driver close");
    SimBoard* b = SimBoard::current();
    // The board takes back its own driver descriptors; window descriptors, and any left when no
    // board is current, go to the ordinary close.
    if (b && b->isDriverFd(fd)) {
        b->closeDriverFd(fd);
        return 0;
    }
    return ::close(fd);
}

ssize_t drvRead(int fd, void* buf, std::size_t n) {
    SimBoard* b = SimBoard::current();
    if (!b) {
        errno = EBADF;
        return -1;
    }
    return b->read(fd, buf, n);
}

int drvIoctl(int fd, unsigned long request, int* arg) {
    SimBoard* b = SimBoard::current();
    // The board's ioctl is not given fd, so a window's descriptor has to be refused here.
    if (!b || !b->isDriverFd(fd)) {
        errno = EBADF;
        return -1;
    }
    return b->ioctl(request, arg);
}

void drvCancelReads(int fd) {
    if (SimBoard* b = SimBoard::current()) b->cancelReads(fd);
}

}  // namespace platform
