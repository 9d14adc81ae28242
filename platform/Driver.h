// Calls on the platform driver and its windows, shaped like open/mmap/read/ioctl/close. On the
// host they reach the simulated board (SimBoard); without one, opening fails with ENOENT.
#pragma once

#include <sys/types.h>

#include <cstddef>

namespace platform {

// open(2) of the driver ("/dev/rtdm/pylon-rtdm-platform-driver") or of one of its windows (the
// driver's name followed by ",mapper0" .. ",mapper3"). A window keeps the access mode of its
// open: one opened O_RDONLY maps for reading only (EACCES for PROT_WRITE with MAP_SHARED).
// Returns a descriptor or -1 with errno.
int drvOpen(const char* path, int flags);

// mmap(2) of a window descriptor: length at most the window's size, offset 0. The mapping stays
// valid after drvClose, as a device mapping does; a PROT_READ mapping is truly read-only.
// Returns MAP_FAILED with errno on failure.
void* drvMmap(std::size_t length, int prot, int flags, int fd, off_t offset);
int drvUnmap(void* addr, std::size_t length);

int drvClose(int fd);

// The blocking period read: waits for the next period and stores its 4-byte counter
// (little-endian). Returns the number of bytes stored, or -1 (EBADF, ECANCELED).
ssize_t drvRead(int fd, void* buf, std::size_t n);

// ioctl(2) requests 0x50 (no argument), 0x51, 0x53 and 0x54 (pointer to a 32-bit int).
// Returns 0, or -1 with errno (ENOTTY for an unknown request, EFAULT for a missing argument).
int drvIoctl(int fd, unsigned long request, int* arg = nullptr);

// Wakes a thread blocked in drvRead on fd; this and every later read on fd return -1 with
// ECANCELED. Lets the engine's shutdown stop its period thread.
void drvCancelReads(int fd);

}  // namespace platform
