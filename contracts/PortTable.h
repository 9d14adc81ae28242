// The real-time datagram ports: their numbers, pools and message sizes per direction.
#pragma once

#include <array>
#include <cstddef>

#include "contracts/EngineMessages.h"

inline constexpr int PANEL_MIDI_PORT = 0;
inline constexpr int CLI_PORT = 1;
inline constexpr int ROUTER_PORT = 2;
inline constexpr int NOTE_PORT = 3;
inline constexpr int NOTE_REPLY_PORT = 4;
inline constexpr int UI_PORT = 5;

inline constexpr std::size_t RT_POOL_BYTES = 0x20000;
inline constexpr std::size_t CLI_POOL_BYTES = 0x4000;

struct RtPortEntry {
    std::size_t poolBytes;
    std::size_t toOrdinaryBytes;  // real-time side to pipe side; 0: unused
    std::size_t toRealtimeBytes;  // pipe side to real-time side; 0: unused
};

// Every port has one writer and one reader per direction.
inline constexpr std::array<RtPortEntry, 6> RT_PORTS = {{
    {RT_POOL_BYTES, sizeof(PanelMidiMessage), 0},                               // 0 panel to router
    {CLI_POOL_BYTES, 0, sizeof(CliCommand)},                                    // 1 test process
    {RT_POOL_BYTES, sizeof(EngineRouterMessage), sizeof(RouterEngineCommand)},  // 2 router
    {RT_POOL_BYTES, 0, sizeof(NoteMessage)},                                    // 3 note router
    {RT_POOL_BYTES, sizeof(NoteReply), 0},                                      // 4 note replies
    {RT_POOL_BYTES, sizeof(EngineUiMessage), sizeof(UiEngineCommand)},          // 5 UI
}};
