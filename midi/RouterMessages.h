// The 3-byte messages between the MIDI router and the user interface, and the router's names
// for the sequencer clients, ports and queue.
#pragma once

#include <cstdint>

// Router to UI ("/midi_router_ui_mqueue"), sent non-blocking and dropped when the queue is full.
struct RouterUiMessage {
    std::uint8_t a = 0;
    std::uint8_t b = 0;
    std::uint8_t kind = 0;  // 0 program change {bank, program}; 1 MIDI input overflow
};

// UI to router ("/ui_midi_router_mqueue"), read non-blocking.
struct UiRouterMessage {
    std::uint8_t a = 0;
    std::uint8_t b = 0;
    std::uint8_t kind = 0;  // 0 send bank a and program b; 1-4 sequence length edits
};

static_assert(sizeof(RouterUiMessage) == 3);
static_assert(sizeof(UiRouterMessage) == 3);

inline constexpr std::uint8_t ROUTER_UI_PROGRAM = 0;
inline constexpr std::uint8_t ROUTER_UI_OVERFLOW = 1;

inline constexpr const char* ROUTER_TO_UI_QUEUE = "/midi_router_ui_mqueue";
inline constexpr const char* UI_TO_ROUTER_QUEUE = "/ui_midi_router_mqueue";
inline constexpr long ROUTER_QUEUE_MESSAGES = 16;

inline constexpr const char* INTERNAL_CLIENT_NAME = "V9 Internal Midi Router";
inline constexpr const char* USB_CLIENT_NAME = "V9 USB Midi Client";
inline constexpr const char* DIN_CLIENT_NAME = "V9 DIN Midi Client";
inline constexpr const char* ROUTER_QUEUE_NAME = "V9 MIDI QUEUE";
// The MIDI interfaces' sequencer ports.
inline constexpr int USB_HARDWARE_CLIENT = 16;
inline constexpr int DIN_HARDWARE_CLIENT = 24;
inline constexpr int ROUTER_POOL_EVENTS = 500;
inline constexpr int ROUTER_BUFFER_BYTES = 14000;

// Router commands on the control pipe (port 2).
inline constexpr std::uint8_t ROUTER_COMMAND_DELAYED = 0;
inline constexpr std::uint8_t ROUTER_COMMAND_ARP_A_ON = 1;
inline constexpr std::uint8_t ROUTER_COMMAND_ARP_B_ON = 2;
