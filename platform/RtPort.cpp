#include "platform/RtPort.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "platform/BlockingReport.h"
#include "platform/DataRoot.h"
#include "platform/Folders.h"

namespace platform {
namespace {

constexpr std::size_t DEFAULT_POOL = 0x4000;

// One direction of a port: a single-producer single-consumer ring of length-prefixed messages.
// The eventfd (semaphore mode) counts the messages the reader may take: the writer stores the
// message first and counts it second, so a successful count read always finds one.
struct Ring {
    std::unique_ptr<std::uint8_t[]> slots;
    std::size_t maxBytes = 0;
    std::size_t slotBytes = 0;
    std::size_t capacity = 0;
    std::atomic<std::uint64_t> head{0};  // reader
    std::atomic<std::uint64_t> tail{0};  // writer
    int efd = -1;
};

struct Port {
    std::atomic<bool> bound{false};
    std::atomic<bool> closed{false};
    int sock = -1;
    Ring toOrdinary;
    Ring toRealtime;
    // Port 1 only: the socket other processes send to, the lock that marks it live, and the
    // thread that drains it into toRealtime (the ring's only writer).
    std::string socketPath;
    int external = -1;
    int lockFd = -1;
    int stopFd = -1;
    std::thread drain;
    std::vector<int> pipes;
    std::atomic<std::uint64_t> sentToOrdinary{0};
    std::atomic<std::uint64_t> sentToRealtime{0};
    std::atomic<std::uint64_t> dropped{0};
    std::atomic<std::uint64_t> refused{0};
    std::atomic<std::uint64_t> foreign{0};
};

struct PendingSocket {
    std::size_t pool = DEFAULT_POOL;
    std::size_t toOrdinary = 0;
    std::size_t toRealtime = 0;
};

enum class Side : std::uint8_t { Socket = 1, Pipe = 2 };

// Descriptor table read without a lock by the real-time side: port + 1 in the low nibble, the
// side in bits 4-5, non-blocking in bit 6.
constexpr int FD_TABLE_SIZE = 4096;
std::array<std::atomic<std::uint8_t>, FD_TABLE_SIZE> gFdTable{};

std::mutex gSetupMutex;  // binding, opening, closing
// Never destroyed: port 1's drain thread may still run while the process exits.
std::array<Port, RT_PORT_COUNT>& gPorts = *new std::array<Port, RT_PORT_COUNT>;
std::map<int, PendingSocket> gPending;  // unbound sockets

void setEntry(int fd, int port, Side side, bool nonblocking) {
    if (fd < 0 || fd >= FD_TABLE_SIZE) return;
    gFdTable[fd].store(static_cast<std::uint8_t>((port + 1) | static_cast<int>(side) << 4 |
                                                 (nonblocking ? 0x40 : 0)),
                       std::memory_order_release);
}

void clearEntry(int fd) {
    if (fd >= 0 && fd < FD_TABLE_SIZE) gFdTable[fd].store(0, std::memory_order_release);
}

// The table entry of a descriptor, 0 for one outside the table.
inline std::uint8_t entryOf(int fd) {
    if (fd < 0 || fd >= FD_TABLE_SIZE) return 0;
    return gFdTable[static_cast<std::size_t>(fd)].load(std::memory_order_acquire);
}

// The port number of an entry of the given side, or -1 (no port, other side).
inline int portOf(std::uint8_t e, Side side) {
    if ((e & 0x30) != static_cast<int>(side) << 4) return -1;
    return (e & 0x0F) - 1;
}

// The port of a descriptor of the given side, or nullptr with EBADF.
Port* lookup(int fd, Side side, bool* nonblocking = nullptr) {
    const std::uint8_t e = entryOf(fd);
    const int port = portOf(e, side);
    if (port < 0) {
        errno = EBADF;
        return nullptr;
    }
    if (nonblocking) *nonblocking = (e & 0x40) != 0;
    return &gPorts[static_cast<std::size_t>(port)];
}

int portIndex(const Port* p) {
    return static_cast<int>(p - gPorts.data());
}

bool initRing(Ring& r, std::size_t maxBytes, std::size_t pool, int efd) {
    r.maxBytes = maxBytes;
    r.slotBytes = maxBytes + sizeof(std::uint16_t);
    r.capacity = maxBytes ? pool / (maxBytes + RT_MESSAGE_OVERHEAD) : 0;
    r.head = 0;
    r.tail = 0;
    r.slots.reset(r.capacity ? new std::uint8_t[r.capacity * r.slotBytes] : nullptr);
    r.efd = efd >= 0 ? efd : eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK | EFD_SEMAPHORE);
    return r.efd >= 0;
}

void freeRing(Ring& r) {
    if (r.efd >= 0) ::close(r.efd);
    r.efd = -1;
    r.slots.reset();
    r.capacity = 0;
}

// The message bytes after the length; a message of 8 to 16 bytes (every engine message) as two
// overlapping words, without a library call.
inline void copyMessage(std::uint8_t* to, const void* from, std::size_t len) {
    const auto* bytes = static_cast<const std::uint8_t*>(from);
    if (len >= 8 && len <= 16) {
        std::uint64_t first;
        std::uint64_t last;
        std::memcpy(&first, bytes, sizeof first);
        std::memcpy(&last, bytes + len - sizeof last, sizeof last);
        std::memcpy(to, &first, sizeof first);
        std::memcpy(to + len - sizeof last, &last, sizeof last);
    } else if (len != 0) {
        std::memcpy(to, bytes, len);
    }
}

ssize_t deliver(Port& p, Ring& r, std::atomic<std::uint64_t>& sent, const void* buf,
                std::size_t len) {
    if (len > r.maxBytes) {
        ++p.refused;
        errno = EMSGSIZE;
        return -1;
    }
    const std::uint64_t tail = r.tail.load(std::memory_order_relaxed);
    if (tail - r.head.load(std::memory_order_acquire) >= r.capacity) {
        ++p.dropped;
        errno = ENOBUFS;
        return -1;
    }
    std::uint8_t* slot = r.slots.get() + (tail % r.capacity) * r.slotBytes;
    const auto n = static_cast<std::uint16_t>(len);
    std::memcpy(slot, &n, sizeof n);
    copyMessage(slot + sizeof n, buf, len);
    r.tail.store(tail + 1, std::memory_order_release);
    // Counted before the reader is woken, so a reader that took the message sees it counted
    // (and only the length stays live across the call).
    ++sent;
    const std::uint64_t one = 1;
    (void)!::write(r.efd, &one, sizeof one);
    return static_cast<ssize_t>(len);
}

ssize_t take(Port& p, Ring& r, void* buf, std::size_t len, bool block) {
    for (;;) {
        std::uint64_t count;
        if (::read(r.efd, &count, sizeof count) == sizeof count) break;
        if (errno != EAGAIN) return -1;
        if (!block) return -1;
        pollfd pfd{r.efd, POLLIN, 0};
        if (::poll(&pfd, 1, -1) < 0 && errno != EINTR) return -1;
    }
    if (p.closed.load(std::memory_order_acquire)) {
        errno = EBADF;
        return -1;
    }
    const std::uint64_t head = r.head.load(std::memory_order_relaxed);
    // Pairs with the writer's release of tail: the message bytes are visible before they are
    // read, whatever ordering the count's descriptor gives.
    if (r.tail.load(std::memory_order_acquire) == head) {
        errno = EAGAIN;
        return -1;
    }
    const std::uint8_t* slot = r.slots.get() + (head % r.capacity) * r.slotBytes;
    std::uint16_t n;
    std::memcpy(&n, slot, sizeof n);
    const std::size_t copied = std::min<std::size_t>(n, len);
    if (copied) std::memcpy(buf, slot + sizeof n, copied);
    r.head.store(head + 1, std::memory_order_release);
    return static_cast<ssize_t>(copied);
}

// Port 1: a datagram socket at the data root's "/dev/rtp1", reachable by its owner only. A
// drain thread empties it into the port's ring at once (the kernel queues only a few
// datagrams), keeping whole commands from the owner and dropping and counting the rest.
void drainExternal(Port* p, int us, int stop, uid_t owner) {
    alignas(cmsghdr) char control[CMSG_SPACE(sizeof(ucred)) + CMSG_SPACE(16 * sizeof(int))];
    std::uint8_t buf[512];
    for (;;) {
        pollfd fds[2] = {{us, POLLIN, 0}, {stop, POLLIN, 0}};
        if (::poll(fds, 2, -1) < 0) {
            if (errno == EINTR) continue;
            return;
        }
        if (fds[1].revents) return;
        for (;;) {
            iovec iov{buf, sizeof buf};
            msghdr msg{};
            msg.msg_iov = &iov;
            msg.msg_iovlen = 1;
            msg.msg_control = control;
            msg.msg_controllen = sizeof control;
            const ssize_t n = ::recvmsg(us, &msg, MSG_DONTWAIT | MSG_TRUNC | MSG_CMSG_CLOEXEC);
            if (n < 0) break;
            bool fromOwner = false;
            for (cmsghdr* c = CMSG_FIRSTHDR(&msg); c; c = CMSG_NXTHDR(&msg, c)) {
                if (c->cmsg_level != SOL_SOCKET) continue;
                if (c->cmsg_type == SCM_CREDENTIALS) {
                    ucred cred;
                    std::memcpy(&cred, CMSG_DATA(c), sizeof cred);
                    fromOwner = cred.uid == owner;
                } else if (c->cmsg_type == SCM_RIGHTS) {
                    // Descriptors are never wanted here.
                    const std::size_t count = (c->cmsg_len - CMSG_LEN(0)) / sizeof(int);
                    for (std::size_t i = 0; i < count; ++i) {
                        int fd;
                        std::memcpy(&fd, CMSG_DATA(c) + i * sizeof fd, sizeof fd);
                        ::close(fd);
                    }
                }
            }
            if (!fromOwner) {
                ++p->foreign;
            } else if (static_cast<std::size_t>(n) != p->toRealtime.maxBytes) {
                ++p->refused;
            } else {
                deliver(*p, p->toRealtime, p->sentToRealtime, buf, static_cast<std::size_t>(n));
            }
        }
    }
}

void stopExternal(Port& p) {
    if (p.drain.joinable()) {
        const std::uint64_t one = 1;
        (void)!::write(p.stopFd, &one, sizeof one);
        p.drain.join();
    }
    for (int* fd : {&p.external, &p.stopFd, &p.lockFd}) {
        if (*fd >= 0) ::close(*fd);
        *fd = -1;
    }
    if (!p.socketPath.empty()) ::unlink(p.socketPath.c_str());
    p.socketPath.clear();
}

// Binds the socket in a fresh owner-only folder, so no one can connect before its mode is
// set, then moves it into place. A lock held while bound tells a live port (another instance
// with the same root: EADDRINUSE) from a socket left by an earlier run (replaced).
int bindExternalSocket(Port& p) {
    const std::string path = hostPath("/dev/rtp1");
    if (path.empty()) {
        errno = ELOOP;
        return -1;
    }
    const std::string dir = std::filesystem::path(path).parent_path().string();
    std::string privateDir = dir + "/.rtp1-XXXXXX";
    sockaddr_un addr{};
    if (privateDir.size() + 5 >= sizeof addr.sun_path) {
        errno = ENAMETOOLONG;
        return -1;
    }
    makeFolders(dir);
    p.lockFd = ::open((path + ".lock").c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (p.lockFd < 0) return -1;
    if (::flock(p.lockFd, LOCK_EX | LOCK_NB) != 0) {
        errno = errno == EWOULDBLOCK ? EADDRINUSE : errno;
        return -1;
    }
    struct stat st {};
    if (lstat(path.c_str(), &st) == 0) {
        // A socket left by an earlier run goes; anything else stays and the bind fails.
        if (!S_ISSOCK(st.st_mode)) {
            errno = EADDRINUSE;
            return -1;
        }
        ::unlink(path.c_str());
    }
    if (!mkdtemp(privateDir.data())) return -1;
    const std::string bound = privateDir + "/rtp1";
    p.external = ::socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    const int on = 1;
    addr.sun_family = AF_UNIX;
    std::memcpy(addr.sun_path, bound.c_str(), bound.size() + 1);
    // Credentials ride on every datagram from the first one on.
    const bool ok = p.external >= 0 &&
                    ::setsockopt(p.external, SOL_SOCKET, SO_PASSCRED, &on, sizeof on) == 0 &&
                    ::bind(p.external, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0 &&
                    ::chmod(bound.c_str(), 0600) == 0 && ::rename(bound.c_str(), path.c_str()) == 0;
    const int e = errno;
    ::unlink(bound.c_str());
    ::rmdir(privateDir.c_str());
    if (!ok) {
        errno = e;
        return -1;
    }
    p.socketPath = path;
    p.stopFd = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    if (p.stopFd < 0) return -1;
    p.drain = std::thread(drainExternal, &p, p.external, p.stopFd, geteuid());
    return 0;
}

// "/dev/rtp%d" with a port number, else -1.
int parsePipePath(const char* path) {
    if (!path) return -1;
    int port = -1;
    int used = 0;
    if (std::sscanf(path, "/dev/rtp%d%n", &port, &used) != 1 || path[used] != '\0') return -1;
    return port;
}

void closePortLocked(Port& p) {
    if (!p.bound) return;
    p.closed = true;
    // Wake a blocked reader; it sees the port closed.
    const std::uint64_t one = 1;
    if (p.toRealtime.efd >= 0) (void)!::write(p.toRealtime.efd, &one, sizeof one);
    p.bound = false;
}

}  // namespace

int rtSocket() {
    reportBlocking("port set-up");
    std::lock_guard<std::mutex> lock(gSetupMutex);
    int fd = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK | EFD_SEMAPHORE);
    if (fd < 0) return -1;
    if (fd >= FD_TABLE_SIZE) {
        ::close(fd);
        errno = EMFILE;
        return -1;
    }
    gPending[fd] = PendingSocket{};
    return fd;
}

int rtSetPoolSize(int sock, std::size_t bytes) {
    std::lock_guard<std::mutex> lock(gSetupMutex);
    auto it = gPending.find(sock);
    if (it == gPending.end() || bytes == 0) {
        errno = it == gPending.end() ? EBADF : EINVAL;
        return -1;
    }
    it->second.pool = bytes;
    return 0;
}

int rtSetMessageSizes(int sock, std::size_t toOrdinary, std::size_t toRealtime) {
    std::lock_guard<std::mutex> lock(gSetupMutex);
    auto it = gPending.find(sock);
    if (it == gPending.end() || toOrdinary > 0xFFFF || toRealtime > 0xFFFF) {
        errno = it == gPending.end() ? EBADF : EINVAL;
        return -1;
    }
    it->second.toOrdinary = toOrdinary;
    it->second.toRealtime = toRealtime;
    return 0;
}

int rtBind(int sock, int port) {
    reportBlocking("port set-up");
    std::lock_guard<std::mutex> lock(gSetupMutex);
    auto it = gPending.find(sock);
    if (it == gPending.end()) {
        errno = EBADF;
        return -1;
    }
    if (port < 0 || port >= RT_PORT_COUNT) {
        errno = EINVAL;
        return -1;
    }
    Port& p = gPorts[port];
    if (p.bound) {
        errno = EADDRINUSE;
        return -1;
    }
    const PendingSocket opts = it->second;
    p.closed = false;
    p.sentToOrdinary = p.sentToRealtime = p.dropped = p.refused = p.foreign = 0;
    p.pipes.clear();
    freeRing(p.toOrdinary);
    freeRing(p.toRealtime);
    p.toRealtime.efd = -1;
    // The socket's own eventfd counts the messages it may receive.
    if (!initRing(p.toRealtime, opts.toRealtime, opts.pool, sock) ||
        !initRing(p.toOrdinary, opts.toOrdinary, opts.pool, -1) ||
        (port == RT_EXTERNAL_PORT && bindExternalSocket(p) != 0)) {
        const int e = errno;
        stopExternal(p);
        p.toRealtime.efd = -1;  // still the pending socket's, closed by its owner
        freeRing(p.toRealtime);
        freeRing(p.toOrdinary);
        errno = e;
        return -1;
    }
    p.sock = sock;
    p.bound = true;
    gPending.erase(it);
    setEntry(sock, port, Side::Socket, false);
    return 0;
}

ssize_t rtSend(int sock, const void* buf, std::size_t len, int /*flags*/) {
    // The look-up written out: the engine sends some fifty messages a period.
    const int port = portOf(entryOf(sock), Side::Socket);
    if (port < 0) {
        errno = EBADF;
        return -1;
    }
    Port& p = gPorts[static_cast<std::size_t>(port)];
    if (port == RT_EXTERNAL_PORT) {
        ++p.refused;  // nothing goes out on the external port
        errno = EMSGSIZE;
        return -1;
    }
    return deliver(p, p.toOrdinary, p.sentToOrdinary, buf, len);
}

RtSendHandle rtSendHandle(int sock) {
    RtSendHandle h;
    h.sock = sock;
    const std::uint8_t e = entryOf(sock);
    const int port = portOf(e, Side::Socket);
    if (port >= 0 && port != RT_EXTERNAL_PORT) {
        h.entry = e;
        h.port = &gPorts[static_cast<std::size_t>(port)];
    }
    return h;
}

ssize_t rtSend(const RtSendHandle& handle, const void* buf, std::size_t len) {
    // An entry that changed since the look-up (socket closed, descriptor reused) takes the
    // ordinary path and its errors; the same entry names the same port.
    if (handle.port == nullptr || entryOf(handle.sock) != handle.entry)
        return rtSend(handle.sock, buf, len, 0);
    Port& p = *static_cast<Port*>(handle.port);
    return deliver(p, p.toOrdinary, p.sentToOrdinary, buf, len);
}

ssize_t rtRecv(int sock, void* buf, std::size_t len, int flags) {
    Port* p = lookup(sock, Side::Socket);
    if (!p) return -1;
    if ((flags & MSG_DONTWAIT) == 0) reportBlocking("blocking receive");
    return take(*p, p->toRealtime, buf, len, (flags & MSG_DONTWAIT) == 0);
}

int rtClose(int sock) {
    reportBlocking("port set-up");
    std::lock_guard<std::mutex> lock(gSetupMutex);
    if (gPending.erase(sock)) return ::close(sock);
    Port* p = lookup(sock, Side::Socket);
    if (!p) return -1;
    clearEntry(sock);
    closePortLocked(*p);
    p->sock = -1;
    stopExternal(*p);
    p->toRealtime.efd = -1;  // the socket's descriptor; the ring memory stays until rebound
    return ::close(sock);
}

int rtPipeOpen(const char* path, int flags) {
    reportBlocking("port set-up");
    std::lock_guard<std::mutex> lock(gSetupMutex);
    const int port = parsePipePath(path);
    if (port < 0 || port >= RT_PORT_COUNT || !gPorts[port].bound) {
        errno = ENOENT;
        return -1;
    }
    Port& p = gPorts[port];
    int fd;
    if (port == RT_EXTERNAL_PORT) {
        // The other process's end: a datagram socket connected to the port's socket file.
        fd = ::socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0);
        sockaddr_un addr{};
        addr.sun_family = AF_UNIX;
        std::memcpy(addr.sun_path, p.socketPath.c_str(), p.socketPath.size() + 1);
        if (fd >= 0 && ::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) {
            ::close(fd);
            fd = -1;
        }
    } else {
        fd = fcntl(p.toOrdinary.efd, F_DUPFD_CLOEXEC, 0);
    }
    if (fd < 0) return -1;
    if (fd >= FD_TABLE_SIZE) {
        ::close(fd);
        errno = EMFILE;
        return -1;
    }
    p.pipes.push_back(fd);
    setEntry(fd, port, Side::Pipe, (flags & O_NONBLOCK) != 0);
    return fd;
}

ssize_t rtPipeRead(int fd, void* buf, std::size_t len) {
    bool nonblocking = false;
    Port* p = lookup(fd, Side::Pipe, &nonblocking);
    if (!p) return -1;
    if (!nonblocking) reportBlocking("blocking read");
    if (portIndex(p) == RT_EXTERNAL_PORT)
        return ::recv(fd, buf, len, nonblocking ? MSG_DONTWAIT : 0);
    return take(*p, p->toOrdinary, buf, len, !nonblocking);
}

ssize_t rtPipeWrite(int fd, const void* buf, std::size_t len) {
    Port* p = lookup(fd, Side::Pipe);
    if (!p) return -1;
    if (portIndex(p) != RT_EXTERNAL_PORT)
        return deliver(*p, p->toRealtime, p->sentToRealtime, buf, len);
    if (len > p->toRealtime.maxBytes) {
        ++p->refused;
        errno = EMSGSIZE;
        return -1;
    }
    const ssize_t n = ::send(fd, buf, len, MSG_DONTWAIT);
    if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
        ++p->dropped;
        errno = ENOBUFS;
    }
    return n;
}

int rtPipeClose(int fd) {
    reportBlocking("port set-up");
    std::lock_guard<std::mutex> lock(gSetupMutex);
    Port* p = lookup(fd, Side::Pipe);
    if (!p) return -1;
    clearEntry(fd);
    p->pipes.erase(std::remove(p->pipes.begin(), p->pipes.end(), fd), p->pipes.end());
    return ::close(fd);
}

RtPortStats rtPortStats(int port) {
    RtPortStats s;
    if (port < 0 || port >= RT_PORT_COUNT) return s;
    const Port& p = gPorts[port];
    s.toOrdinary = p.sentToOrdinary;
    s.toRealtime = p.sentToRealtime;
    s.dropped = p.dropped;
    s.refused = p.refused;
    s.foreign = p.foreign;
    s.capacity = std::max(p.toOrdinary.capacity, p.toRealtime.capacity);
    return s;
}

void rtResetPorts() {
    std::lock_guard<std::mutex> lock(gSetupMutex);
    for (Port& p : gPorts) {
        for (int fd : p.pipes) {
            clearEntry(fd);
            ::close(fd);
        }
        p.pipes.clear();
        if (p.sock >= 0) clearEntry(p.sock);
        closePortLocked(p);
        stopExternal(p);
        // The socket's descriptor is the real-time ring's eventfd.
        freeRing(p.toRealtime);
        freeRing(p.toOrdinary);
        p.toRealtime.efd = -1;
        p.sock = -1;
    }
    for (auto& [fd, opts] : gPending) ::close(fd);
    gPending.clear();
}

}  // namespace platform
