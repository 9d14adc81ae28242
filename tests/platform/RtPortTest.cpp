#include "platform/RtPort.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/inotify.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <thread>

#include "platform/DataRoot.h"
#include "tests/support/AllocCounter.h"
#include "tests/support/TempRoot.h"

namespace {

class RtPortTest : public ::testing::Test {
  protected:
    void SetUp() override { platform::rtResetPorts(); }
    void TearDown() override { platform::rtResetPorts(); }

    // A bound socket with a small pool: (16 + 16) bytes a message.
    int bind(int port, std::size_t pool, std::size_t toOrdinary, std::size_t toRealtime) {
        int s = platform::rtSocket();
        EXPECT_GE(s, 0);
        EXPECT_EQ(platform::rtSetPoolSize(s, pool), 0);
        EXPECT_EQ(platform::rtSetMessageSizes(s, toOrdinary, toRealtime), 0);
        EXPECT_EQ(platform::rtBind(s, port), 0);
        return s;
    }

    testsupport::TempRoot root_;
};

TEST_F(RtPortTest, MessagesCrossBothWaysInOrder) {
    int s = bind(5, 0x20000, 9, 1);
    int p = platform::rtPipeOpen("/dev/rtp5", O_RDWR);
    ASSERT_GE(p, 0);
    for (std::uint8_t i = 0; i < 5; ++i) {
        std::array<std::uint8_t, 9> m{};
        m[8] = i;
        ASSERT_EQ(platform::rtSend(s, m.data(), m.size(), 0), 9);
        ASSERT_EQ(platform::rtPipeWrite(p, &i, 1), 1);
    }
    for (std::uint8_t i = 0; i < 5; ++i) {
        std::array<std::uint8_t, 9> m{};
        ASSERT_EQ(platform::rtPipeRead(p, m.data(), m.size()), 9);
        EXPECT_EQ(m[8], i);
        std::uint8_t c = 0xFF;
        ASSERT_EQ(platform::rtRecv(s, &c, 1, MSG_DONTWAIT), 1);
        EXPECT_EQ(c, i);
    }
    std::uint8_t c;
    EXPECT_EQ(platform::rtRecv(s, &c, 1, MSG_DONTWAIT), -1);
    EXPECT_EQ(errno, EAGAIN);
    const auto stats = platform::rtPortStats(5);
    EXPECT_EQ(stats.toOrdinary, 5u);
    EXPECT_EQ(stats.toRealtime, 5u);
}

TEST_F(RtPortTest, FullPortDropsWithoutBlockingAndCounts) {
    // Pool for exactly four 16-byte messages.
    int s = bind(2, 4 * (16 + platform::RT_MESSAGE_OVERHEAD), 16, 1);
    int p = platform::rtPipeOpen("/dev/rtp2", O_RDWR | O_NONBLOCK);
    ASSERT_GE(p, 0);
    std::array<std::uint8_t, 16> m{};
    const auto start = std::chrono::steady_clock::now();
    int sent = 0;
    for (int i = 0; i < 10; ++i) {
        m[0] = static_cast<std::uint8_t>(i);
        if (platform::rtSend(s, m.data(), m.size(), 0) == 16)
            ++sent;
        else
            EXPECT_EQ(errno, ENOBUFS);
    }
    // A blocking send would never return; the bound leaves room for a loaded machine.
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(1000));
    EXPECT_EQ(sent, 4);
    EXPECT_EQ(platform::rtPortStats(2).dropped, 6u);
    // The first four are kept; after draining, the port takes messages again.
    for (int i = 0; i < 4; ++i) {
        ASSERT_EQ(platform::rtPipeRead(p, m.data(), m.size()), 16);
        EXPECT_EQ(m[0], i);
    }
    EXPECT_EQ(platform::rtPipeRead(p, m.data(), m.size()), -1);
    EXPECT_EQ(errno, EAGAIN);
    EXPECT_EQ(platform::rtSend(s, m.data(), m.size(), 0), 16);
}

TEST_F(RtPortTest, OversizedMessagesAreRefusedBothWays) {
    int s = bind(3, 0x1000, 0, 9);
    int p = platform::rtPipeOpen("/dev/rtp3", O_RDWR);
    std::array<std::uint8_t, 10> m{};
    EXPECT_EQ(platform::rtPipeWrite(p, m.data(), 10), -1);
    EXPECT_EQ(errno, EMSGSIZE);
    EXPECT_EQ(platform::rtSend(s, m.data(), 1, 0), -1);  // unused direction
    EXPECT_EQ(errno, EMSGSIZE);
    EXPECT_EQ(platform::rtPipeWrite(p, m.data(), 9), 9);
    EXPECT_EQ(platform::rtPortStats(3).refused, 2u);
}

TEST_F(RtPortTest, PipePollsReadableOnlyWhileAMessageWaits) {
    int s = bind(4, 0x1000, 5, 0);
    pollfd pfd{platform::rtPipeOpen("/dev/rtp4", O_RDWR), POLLIN, 0};
    ASSERT_GE(pfd.fd, 0);
    EXPECT_EQ(poll(&pfd, 1, 10), 0);  // times out: nothing waits
    std::thread writer([s] {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        const std::uint8_t m[5] = {1, 2, 3, 4, 5};
        platform::rtSend(s, m, 5, 0);
    });
    EXPECT_EQ(poll(&pfd, 1, 2000), 1);
    EXPECT_TRUE(pfd.revents & POLLIN);
    std::uint8_t m[5];
    EXPECT_EQ(platform::rtPipeRead(pfd.fd, m, 5), 5);
    EXPECT_EQ(m[4], 5);
    EXPECT_EQ(poll(&pfd, 1, 0), 0);
    writer.join();
}

TEST_F(RtPortTest, BindingErrors) {
    bind(0, 0x1000, 3, 0);
    int again = platform::rtSocket();
    EXPECT_EQ(platform::rtBind(again, 0), -1);
    EXPECT_EQ(errno, EADDRINUSE);
    EXPECT_EQ(platform::rtBind(again, 6), -1);
    EXPECT_EQ(errno, EINVAL);
    platform::rtClose(again);
    EXPECT_EQ(platform::rtPipeOpen("/dev/rtp2", O_RDWR), -1);  // not bound
    EXPECT_EQ(errno, ENOENT);
    EXPECT_EQ(platform::rtPipeOpen("/dev/rtp0x", O_RDWR), -1);
    EXPECT_EQ(platform::rtSend(12345, "x", 1, 0), -1);
    EXPECT_EQ(errno, EBADF);
}

TEST_F(RtPortTest, ClosedPortCanBeBoundAgain) {
    int s = bind(5, 0x1000, 9, 1);
    EXPECT_EQ(platform::rtClose(s), 0);
    bind(5, 0x1000, 9, 1);
}

TEST_F(RtPortTest, ExternalPortIsAnOwnerOnlySocketUnderTheDataRoot) {
    int s = bind(1, 0x4000, 0, 12);
    const std::string path = root_.path() + "/dev/rtp1";
    struct stat st {};
    ASSERT_EQ(lstat(path.c_str(), &st), 0);
    EXPECT_TRUE(S_ISSOCK(st.st_mode));
    EXPECT_EQ(st.st_mode & 0777, 0600u);

    // Another process's view: a plain datagram socket sending to the path.
    int out = socket(AF_UNIX, SOCK_DGRAM, 0);
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    std::strcpy(addr.sun_path, path.c_str());
    const std::uint8_t big[13] = {};
    const std::uint8_t cmd[12] = {46, 0, 0, 0, 1, 0, 0, 0, 2, 0, 0, 0};
    ASSERT_EQ(sendto(out, big, 13, 0, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 13);
    ASSERT_EQ(sendto(out, cmd, 12, 0, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 12);
    close(out);

    // The oversized datagram is refused; the listener's blocking receive gets the command.
    std::uint8_t got[12] = {};
    EXPECT_EQ(platform::rtRecv(s, got, sizeof got, 0), 12);
    EXPECT_EQ(std::memcmp(got, cmd, 12), 0);
    EXPECT_EQ(platform::rtPortStats(1).refused, 1u);
    EXPECT_EQ(platform::rtRecv(s, got, sizeof got, MSG_DONTWAIT), -1);

    // The in-process pipe end reaches the same socket.
    int p = platform::rtPipeOpen("/dev/rtp1", O_RDWR);
    ASSERT_GE(p, 0);
    EXPECT_EQ(platform::rtPipeWrite(p, cmd, 12), 12);
    EXPECT_EQ(platform::rtPipeWrite(p, big, 13), -1);
    EXPECT_EQ(platform::rtRecv(s, got, sizeof got, 0), 12);

    platform::rtResetPorts();
    EXPECT_NE(lstat(path.c_str(), &st), 0);  // removed with the port
}

TEST_F(RtPortTest, ExternalPortLeavesAForeignFileAlone) {
    std::filesystem::create_directories(root_.path() + "/dev");
    {
        std::FILE* f = std::fopen((root_.path() + "/dev/rtp1").c_str(), "w");
        std::fclose(f);
    }
    int s = platform::rtSocket();
    platform::rtSetMessageSizes(s, 0, 12);
    EXPECT_EQ(platform::rtBind(s, 1), -1);
    EXPECT_TRUE(std::filesystem::is_regular_file(root_.path() + "/dev/rtp1"));
    platform::rtClose(s);
}

// Another process's end of port 1: a plain datagram socket connected to the port's path,
// whose sends wait (up to five seconds) while the kernel's queue is full.
int connectExternal(const std::string& path) {
    int out = socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    std::strcpy(addr.sun_path, path.c_str());
    const timeval limit{5, 0};
    setsockopt(out, SOL_SOCKET, SO_SNDTIMEO, &limit, sizeof limit);
    if (connect(out, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) {
        close(out);
        return -1;
    }
    return out;
}

// Waits until the port has seen n datagrams of any kind (kept, dropped, refused, foreign).
bool portSaw(std::uint64_t n) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    for (;;) {
        const platform::RtPortStats st = platform::rtPortStats(1);
        if (st.toRealtime + st.dropped + st.refused + st.foreign >= n) return true;
        if (std::chrono::steady_clock::now() > deadline) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
}

// The pool holds 16 KiB of unread 12-byte commands (585 with their overhead), far more than
// the kernel's own datagram queue; any other length is dropped and counted.
TEST_F(RtPortTest, ExternalPortHoldsItsPoolOfUnreadCommands) {
    int s = bind(1, 0x4000, 0, 12);
    const std::size_t capacity = 0x4000 / (12 + platform::RT_MESSAGE_OVERHEAD);
    EXPECT_EQ(platform::rtPortStats(1).capacity, capacity);
    int out = connectExternal(root_.path() + "/dev/rtp1");
    ASSERT_GE(out, 0);
    const std::uint8_t odd[100] = {};
    for (std::size_t len : {0, 1, 11, 13, 100}) ASSERT_EQ(send(out, odd, len, 0), ssize_t(len));
    for (std::uint32_t i = 0; i <= capacity; ++i) {
        const std::uint32_t cmd[3] = {46, i, ~i};
        ASSERT_EQ(send(out, cmd, sizeof cmd, 0), 12) << "command " << i << ": " << errno;
    }
    ASSERT_TRUE(portSaw(capacity + 6));
    const platform::RtPortStats st = platform::rtPortStats(1);
    EXPECT_EQ(st.refused, 5u);
    EXPECT_EQ(st.toRealtime, capacity);
    EXPECT_EQ(st.dropped, 1u);  // the one past the pool
    for (std::uint32_t i = 0; i < capacity; ++i) {
        std::uint32_t got[3] = {};
        ASSERT_EQ(platform::rtRecv(s, got, sizeof got, MSG_DONTWAIT), 12) << i;
        EXPECT_EQ(got[1], i);
        EXPECT_EQ(got[2], ~i);
    }
    std::uint32_t got[3];
    EXPECT_EQ(platform::rtRecv(s, got, sizeof got, MSG_DONTWAIT), -1);
    close(out);
}

// Commands from another user are dropped and counted; the owner's still arrive.
TEST_F(RtPortTest, ExternalPortAcceptsOnlyItsOwner) {
    if (geteuid() != 0) GTEST_SKIP() << "needs root to send as another user";
    int s = bind(1, 0x4000, 0, 12);
    int out = connectExternal(root_.path() + "/dev/rtp1");
    ASSERT_GE(out, 0);
    const pid_t child = fork();
    if (child == 0) {
        const std::uint32_t cmd[3] = {46, 1, 1};
        const bool sent =
            setgid(65534) == 0 && setuid(65534) == 0 && send(out, cmd, sizeof cmd, 0) == sizeof cmd;
        _exit(sent ? 0 : 1);
    }
    int status = -1;
    waitpid(child, &status, 0);
    ASSERT_EQ(status, 0);
    const std::uint32_t mine[3] = {46, 2, 2};
    ASSERT_EQ(send(out, mine, sizeof mine, 0), 12);
    std::uint32_t got[3] = {};
    ASSERT_EQ(platform::rtRecv(s, got, sizeof got, 0), 12);
    EXPECT_EQ(got[1], 2u);
    EXPECT_EQ(platform::rtPortStats(1).foreign, 1u);
    EXPECT_EQ(platform::rtRecv(s, got, sizeof got, MSG_DONTWAIT), -1);
    close(out);
}

// No socket ever appears in the port's folder with the umask's mode: the bind happens in an
// owner-only folder and the finished socket is moved in.
TEST_F(RtPortTest, ExternalPortIsNeverReachableBeforeItsModeIsSet) {
    const std::string dev = root_.path() + "/dev";
    std::filesystem::create_directories(dev);
    chmod(dev.c_str(), 0777);
    const int watch = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    ASSERT_GE(inotify_add_watch(watch, dev.c_str(), IN_CREATE | IN_MOVED_TO), 0);
    bind(1, 0x4000, 0, 12);
    alignas(inotify_event) char buf[4096];
    const ssize_t n = read(watch, buf, sizeof buf);
    ASSERT_GT(n, 0);
    bool movedIn = false;
    for (ssize_t i = 0; i < n;) {
        const auto* e = reinterpret_cast<const inotify_event*>(buf + i);
        const std::string name = e->len ? e->name : "";
        if (e->mask & IN_MOVED_TO) movedIn = movedIn || name == "rtp1";
        // Created here: only the lock file and the private folder the bind happens in.
        if (e->mask & IN_CREATE) {
            EXPECT_TRUE(name == "rtp1.lock" || (e->mask & IN_ISDIR)) << name;
        }
        i += static_cast<ssize_t>(sizeof(inotify_event) + e->len);
    }
    EXPECT_TRUE(movedIn);
    close(watch);
}

// A process that exits with port 1 still bound (the program never closes it) exits normally.
TEST_F(RtPortTest, ExitWithTheExternalPortBoundIsClean) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            bind(1, 0x4000, 0, 12);
            std::exit(0);
        },
        ::testing::ExitedWithCode(0), "");
}

// A socket left by an earlier run is replaced; a port live in another process is not.
TEST_F(RtPortTest, ExternalPortReplacesOnlyAStaleSocket) {
    const std::string path = root_.path() + "/dev/rtp1";
    std::filesystem::create_directories(root_.path() + "/dev");
    {
        int old = socket(AF_UNIX, SOCK_DGRAM, 0);
        sockaddr_un addr{};
        addr.sun_family = AF_UNIX;
        std::strcpy(addr.sun_path, path.c_str());
        ASSERT_EQ(::bind(old, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
        close(old);
    }
    int s = bind(1, 0x4000, 0, 12);
    const int live = open((path + ".lock").c_str(), O_RDWR | O_CLOEXEC);
    ASSERT_GE(live, 0);
    // What another instance sees: the lock is held.
    EXPECT_EQ(flock(live, LOCK_EX | LOCK_NB), -1);
    close(live);
    platform::rtClose(s);
    struct stat st {};
    EXPECT_NE(lstat(path.c_str(), &st), 0);
}

// Every length a port carries comes back byte for byte, short and long copies alike.
TEST_F(RtPortTest, EveryMessageLengthArrivesWhole) {
    int s = bind(4, 0x4000, 24, 0);
    int p = platform::rtPipeOpen("/dev/rtp4", O_RDWR | O_NONBLOCK);
    ASSERT_GE(p, 0);
    for (std::size_t len = 0; len <= 24; ++len) {
        std::array<std::uint8_t, 24> out{};
        for (std::size_t i = 0; i < len; ++i) out[i] = static_cast<std::uint8_t>(len * 31 + i + 1);
        ASSERT_EQ(platform::rtSend(s, out.data(), len, 0), static_cast<ssize_t>(len));
        // A longer buffer shows any byte written past the message.
        std::array<std::uint8_t, 32> in;
        in.fill(0xEE);
        ASSERT_EQ(platform::rtPipeRead(p, in.data(), in.size()), static_cast<ssize_t>(len)) << len;
        for (std::size_t i = 0; i < len; ++i) EXPECT_EQ(in[i], out[i]) << len << " " << i;
        for (std::size_t i = len; i < in.size(); ++i) EXPECT_EQ(in[i], 0xEE) << len << " " << i;
    }
}

// A send handle gives rtSend's results on its socket: delivery, drops, refusals, and after the
// socket closed (or its descriptor went to another port) the socket's own results.
TEST_F(RtPortTest, SendHandleActsAsItsSocket) {
    int s = bind(2, 2 * (8 + platform::RT_MESSAGE_OVERHEAD), 8, 1);
    int p = platform::rtPipeOpen("/dev/rtp2", O_RDWR | O_NONBLOCK);
    ASSERT_GE(p, 0);
    const platform::RtSendHandle h = platform::rtSendHandle(s);
    const std::uint8_t m[10] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10};
    EXPECT_EQ(platform::rtSend(h, m, 8), 8);
    EXPECT_EQ(platform::rtSend(h, m, 9), -1);
    EXPECT_EQ(errno, EMSGSIZE);
    EXPECT_EQ(platform::rtSend(h, m + 1, 8), 8);
    EXPECT_EQ(platform::rtSend(h, m, 8), -1);
    EXPECT_EQ(errno, ENOBUFS);
    std::uint8_t in[8];
    ASSERT_EQ(platform::rtPipeRead(p, in, 8), 8);
    EXPECT_EQ(in[0], 1);
    ASSERT_EQ(platform::rtPipeRead(p, in, 8), 8);
    EXPECT_EQ(in[0], 2);
    auto stats = platform::rtPortStats(2);
    EXPECT_EQ(stats.toOrdinary, 2u);
    EXPECT_EQ(stats.dropped, 1u);
    EXPECT_EQ(stats.refused, 1u);

    // Port 1 sends nothing, an unknown descriptor is no socket: as rtSend says.
    int cli = bind(1, 0x4000, 0, 12);
    EXPECT_EQ(platform::rtSend(platform::rtSendHandle(cli), m, 8), -1);
    EXPECT_EQ(errno, EMSGSIZE);
    EXPECT_EQ(platform::rtSend(platform::rtSendHandle(12345), m, 8), -1);
    EXPECT_EQ(errno, EBADF);

    ASSERT_EQ(platform::rtClose(s), 0);
    EXPECT_EQ(platform::rtSend(h, m, 8), -1);
    EXPECT_EQ(errno, EBADF);
    // The lowest free descriptor is taken again: bound to another port, it sends there.
    int again = bind(3, 0x1000, 8, 1);
    if (again == s) {
        int p3 = platform::rtPipeOpen("/dev/rtp3", O_RDWR | O_NONBLOCK);
        EXPECT_EQ(platform::rtSend(h, m + 2, 8), 8);
        ASSERT_EQ(platform::rtPipeRead(p3, in, 8), 8);
        EXPECT_EQ(in[0], 3);
        EXPECT_EQ(platform::rtPortStats(2).toOrdinary, 2u);
    }
}

// The real-time side's calls, on every path (sent, dropped, refused, received, nothing there),
// take nothing from the heap.
TEST_F(RtPortTest, RealTimeSideAllocatesNothing) {
    int s = bind(2, 4 * (8 + platform::RT_MESSAGE_OVERHEAD), 8, 1);
    int p = platform::rtPipeOpen("/dev/rtp2", O_RDWR | O_NONBLOCK);
    ASSERT_GE(p, 0);
    for (std::uint8_t i = 0; i < 3; ++i) ASSERT_EQ(platform::rtPipeWrite(p, &i, 1), 1);
    const std::uint8_t m[9] = {};
    std::size_t allocations = 0;
    int sent = 0, received = 0;
    {
        testsupport::AllocCounter counter;
        const platform::RtSendHandle h = platform::rtSendHandle(s);
        for (int i = 0; i < 6; ++i) {
            const ssize_t n = i % 2 ? platform::rtSend(h, m, 8) : platform::rtSend(s, m, 8, 0);
            sent += n == 8;
        }
        platform::rtSend(s, m, 9, 0);
        std::uint8_t c;
        while (platform::rtRecv(s, &c, 1, MSG_DONTWAIT) == 1) ++received;
        allocations = counter.count();
    }
    EXPECT_EQ(allocations, 0u);
    EXPECT_EQ(sent, 4);
    EXPECT_EQ(received, 3);
    EXPECT_EQ(platform::rtPortStats(2).dropped, 2u);
    EXPECT_EQ(platform::rtPortStats(2).refused, 1u);
}

}  // namespace
