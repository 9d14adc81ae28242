// Real-time datagram ports 0-5 between the real-time threads and the ordinary ones, shaped like
// the cross-domain datagram sockets (socket side) and their "/dev/rtp%d" pipe devices.
//
// Each direction is a fixed ring of messages sized from the port's pool, with an eventfd counting
// the unread messages so both sides can poll(2) their descriptor. Port 1 takes commands from
// another process of the same user: a datagram socket at the data root's "/dev/rtp1" (owner-only,
// never reachable before its mode is set), drained by a thread of its own into the port's ring.
// Only datagrams of exactly the command size from the owner's user id are kept; the rest are
// dropped and counted. A second process binding port 1 under the same root gets EADDRINUSE.
//
// Threads: each direction has one writing and one reading thread and takes no lock. Sends never
// block: a full direction drops the message and counts it. Binding and opening happen before
// the threads that use a port start.
#pragma once

#include <sys/types.h>

#include <cstddef>
#include <cstdint>

namespace platform {

inline constexpr int RT_PORT_COUNT = 6;
inline constexpr int RT_EXTERNAL_PORT = 1;
// Pool bytes each stored message takes beyond its payload.
inline constexpr std::size_t RT_MESSAGE_OVERHEAD = 16;

// --- Socket side (real-time threads) ---
// socket(AF_RTIPC, SOCK_DGRAM, IPCPROTO_XDDP): an unbound socket, or -1 with errno.
int rtSocket();
// setsockopt(XDDP_POOLSZ): the bytes from which the port's unread messages are taken.
int rtSetPoolSize(int sock, std::size_t bytes);
// The largest message each direction carries (0: the direction is unused); larger sends are
// refused with EMSGSIZE. Set before binding.
int rtSetMessageSizes(int sock, std::size_t toOrdinary, std::size_t toRealtime);
// bind() to a port number; -1 with EADDRINUSE when the port is bound already.
int rtBind(int sock, int port);
// send(2): whole message or nothing. Flags are accepted and ignored: it never blocks.
// -1 with EMSGSIZE (too large), ENOBUFS (full: dropped and counted), ENOTCONN (unbound).
ssize_t rtSend(int sock, const void* buf, std::size_t len, int flags);
// A socket's sending side looked up once, for a real-time thread that sends every period.
// rtSend through it is rtSend on its socket, with the same results once the socket is closed.
struct RtSendHandle {
    int sock = -1;
    std::uint8_t entry = 0;  // the socket's descriptor entry when it was looked up
    void* port = nullptr;    // the port it sends on; null when the socket sends nothing
};
RtSendHandle rtSendHandle(int sock);
ssize_t rtSend(const RtSendHandle& handle, const void* buf, std::size_t len);
// recv(2): with MSG_DONTWAIT returns -1 with EAGAIN when nothing waits; with flags 0 blocks.
// A message longer than len is truncated to len.
ssize_t rtRecv(int sock, void* buf, std::size_t len, int flags);
// Closes the socket and unbinds its port (the port's pipes then read nothing more).
int rtClose(int sock);

// --- Pipe side (ordinary threads) ---
// open(2) of "/dev/rtp%d" (a system path). The descriptor polls readable (POLLIN) while a
// message from the real-time side waits. -1 with ENOENT when the port is not bound.
int rtPipeOpen(const char* path, int flags);
// read(2) of one message: blocks unless the pipe was opened with O_NONBLOCK (then EAGAIN).
ssize_t rtPipeRead(int fd, void* buf, std::size_t len);
// write(2) of one message: never blocks; EMSGSIZE and ENOBUFS as for rtSend.
ssize_t rtPipeWrite(int fd, const void* buf, std::size_t len);
int rtPipeClose(int fd);

// --- Test side ---
struct RtPortStats {
    std::uint64_t toOrdinary = 0;  // messages delivered into the ring (or socket)
    std::uint64_t toRealtime = 0;
    std::uint64_t dropped = 0;  // full direction
    std::uint64_t refused = 0;  // too large (port 1: any size but the command's)
    std::uint64_t foreign = 0;  // port 1: sent by another user
    std::size_t capacity = 0;   // messages one direction holds
};
RtPortStats rtPortStats(int port);
// Closes every socket and pipe of every port (tests start from unbound ports).
void rtResetPorts();

}  // namespace platform
