// The engine's real-time datagram ports: the port table, creation of the socket side and
// opening of the pipe side.
#pragma once

#include <poll.h>
#include <sys/socket.h>
#include <sys/types.h>

#include <array>
#include <cstddef>

#include "engine/EngineMessages.h"
#include "platform/RtPort.h"

inline constexpr int PANEL_MIDI_PORT = 0;
inline constexpr int CLI_PORT = 1;
inline constexpr int ROUTER_PORT = 2;
inline constexpr int NOTE_PORT = 3;
inline constexpr int NOTE_REPLY_PORT = 4;
inline constexpr int UI_PORT = 5;

inline constexpr std::size_t RT_POOL_BYTES = 0x20000;
inline constexpr std::size_t CLI_POOL_BYTES = 0x4000;

struct RtPortSpec {
    std::size_t poolBytes;
    std::size_t toOrdinaryBytes;  // real-time side to pipe side; 0: unused
    std::size_t toRealtimeBytes;  // pipe side to real-time side; 0: unused
};

// Every port has one writer and one reader per direction.
inline constexpr std::array<RtPortSpec, 6> RT_PORTS = {{
    {RT_POOL_BYTES, sizeof(PanelMidiMessage), 0},                               // 0 panel to router
    {CLI_POOL_BYTES, 0, sizeof(CliCommand)},                                    // 1 test process
    {RT_POOL_BYTES, sizeof(EngineRouterMessage), sizeof(RouterEngineCommand)},  // 2 router
    {RT_POOL_BYTES, 0, sizeof(NoteMessage)},                                    // 3 note router
    {RT_POOL_BYTES, sizeof(NoteReply), 0},                                      // 4 note replies
    {RT_POOL_BYTES, sizeof(EngineUiMessage), sizeof(UiEngineCommand)},          // 5 UI
}};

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
