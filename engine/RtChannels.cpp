/*
 * Sets up both ends of a port: the socket gets its pool and message sizes before it is bound, the
 * pipe becomes a ready poll record.
 */
#include "engine/RtChannels.h"

#include <fcntl.h>

#include <cstdio>

#include "platform/FailureExit.h"

int createXddpSocket(int port, int poolBytes) {
    const int sock = platform::rtSocket();
    if (sock < 0) platform::exitNamingCall("socket");
    if (poolBytes <= 0 || platform::rtSetPoolSize(sock, static_cast<std::size_t>(poolBytes)) != 0)
        platform::exitNamingCall("setsockopt");
    // A port outside the table skips the size setting but is still bound.
    if (port >= 0 && port < static_cast<int>(RT_PORTS.size())) {
        const RtPortEntry& entry = RT_PORTS[static_cast<std::size_t>(port)];
        if (platform::rtSetMessageSizes(sock, entry.toOrdinaryBytes, entry.toRealtimeBytes) != 0)
            platform::exitNamingCall("setsockopt");
    }
    if (platform::rtBind(sock, port) != 0) platform::exitNamingCall("bind");
    return sock;
}

pollfd openRtPipe(int port) {
    pollfd record{-1, POLLIN | POLLRDBAND, 0};
    char name[32];
    // snprintf returns the length it needed, so 32 or more means a cut name.
    if (std::snprintf(name, sizeof name, "/dev/rtp%d", port) >= static_cast<int>(sizeof name))
        return record;
    record.fd = platform::rtPipeOpen(name, O_RDWR);
    return record;
}
