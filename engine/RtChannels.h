// The real-time datagram ports at run time: creation of the socket side, opening of the pipe
// side and whole-message send and receive.
#pragma once

#include <poll.h>
#include <sys/socket.h>
#include <sys/types.h>

#include <cstddef>

#include "contracts/PortTable.h"
#include "platform/RtPort.h"

// Creates and binds the socket of a port with its pool. Any failure ends the process with
// status 1 after one perror line: "socket", "setsockopt" or "bind" (a port bound twice).
int createXddpSocket(int port, int poolBytes);

// Opens the pipe side "/dev/rtp%d" of a port read-write. The record polls for POLLIN |
// POLLRDBAND; when the pipe cannot be opened its descriptor is -1, which poll passes over.
pollfd openRtPipe(int port);

// Whole-message send and non-blocking receive on the socket side; false when the message did
// not go (full port: dropped and counted) or nothing waited.
template <class M>
bool sendRtMessage(int sock, const M& m) {
    return platform::rtSend(sock, &m, sizeof m, 0) == static_cast<ssize_t>(sizeof m);
}

template <class M>
bool receiveRtMessage(int sock, M& m) {
    return platform::rtRecv(sock, &m, sizeof m, MSG_DONTWAIT) == static_cast<ssize_t>(sizeof m);
}
