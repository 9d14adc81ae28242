// The hardware memory map: names, sizes and offsets of the platform driver's device nodes and
// shared-memory windows, as both the simulated board and the engine see them.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

#include "contracts/SystemConstants.h"

namespace board {

inline constexpr const char* DRIVER_PATH = "/dev/rtdm/pylon-rtdm-platform-driver";
// Window n is DRIVER_PATH followed by WINDOW_SUFFIX[n].
inline constexpr std::array<const char*, 4> WINDOW_SUFFIX = {",mapper0", ",mapper1", ",mapper2",
                                                             ",mapper3"};
inline constexpr int VOICE_WINDOW = 0;    // per-voice output frames, double-buffered
inline constexpr int PANEL_WINDOW = 1;    // panel and keyboard scan block
inline constexpr int INPUT_WINDOW = 2;    // input frames and external clock, double-buffered
inline constexpr int CONTROL_WINDOW = 3;  // control block, global frames, LEDs, double-buffered
inline constexpr std::array<std::size_t, 4> WINDOW_BYTES = {0x8000, 0x1000, 0x1000, 0x1000};
inline constexpr std::array<std::size_t, 4> HALF_BYTES = {0x4000, 0, 0x400, 0x400};

// Voice output half: frame f, voice v at (f * 8 + v) * 64, 32 u16 words.
inline constexpr int VOICE_FRAME_WORDS = 32;
inline constexpr std::size_t VOICE_FRAME_BYTES = VOICE_FRAME_WORDS * 2;
// Bytes of a voice output half that the eight voices fill.
inline constexpr std::size_t VOICE_OUTPUT_BYTES =
    FRAMES_PER_PERIOD * ENGINE_VOICES * VOICE_FRAME_BYTES;
static_assert(VOICE_OUTPUT_BYTES <= HALF_BYTES[VOICE_WINDOW]);

// Control half.
inline constexpr std::size_t CONTROL_BLOCK = 0x000;  // 8 words
inline constexpr int CONTROL_BLOCK_WORDS = 8;
inline constexpr std::size_t CONTROL_BYTE = 17;
inline constexpr std::size_t GLOBAL_FRAMES = 0x020;  // 24 frames of 10 u16
inline constexpr std::size_t GLOBAL_FRAME_BYTES = 20;
inline constexpr int GLOBAL_FRAME_WORDS = 10;
inline constexpr std::size_t CODEC_OUT_A = 0x200;  // 24 frames x 2 int16
inline constexpr std::size_t CODEC_OUT_B = 0x260;
inline constexpr std::size_t LED_LEVELS = 0x2c0;
inline constexpr int LED_COUNT = 256;
inline constexpr std::size_t AUX_WORDS = 0x3c0;  // sync switch words and gate word
inline constexpr int AUX_WORD_COUNT = 9;
inline constexpr std::size_t CLOCK_OUT = 0x3e4;

// Input half.
inline constexpr std::size_t CODEC_IN = 0x060;    // 24 frames x 2 int16
inline constexpr std::size_t ADC_FRAMES = 0x0e0;  // 24 frames x 8 u16
inline constexpr int ADC_CHANNELS = 8;
inline constexpr std::size_t CLOCK_STATUS = 0x300;
inline constexpr std::size_t CLOCK_COUNT = 0x304;

// Input window, from its base (not per half).
inline constexpr std::size_t LOGIC_STATE = 0x6e0;
inline constexpr std::size_t LOGIC_BUILD = 0x6e4;
// Oscillator period counters: 24 u32 (OSC1 of voices 0-7, OSC2, mod oscillator). The layout
// gives them no place in the halves; this host layer keeps them outside both, at base + 0x800,
// so the tuner's read-only view reads them whatever half is current.
inline constexpr std::size_t OSC_PERIOD_COUNTS = 0x800;
inline constexpr int OSC_PERIOD_COUNT_COUNT = 24;

// Panel scan block at the start of the panel window.
inline constexpr std::size_t SCAN_BLOCK_BYTES = 300;
inline constexpr std::size_t SCAN_ANALOG = 0;  // 64 u16
inline constexpr int ANALOG_CHANNELS = 64;
inline constexpr int PITCH_WHEEL_CHANNEL = 20;
inline constexpr int MOD_WHEEL_CHANNEL = 21;
inline constexpr int ENDLESS_WIPER_1_CHANNEL = 38;
inline constexpr int ENDLESS_WIPER_2_CHANNEL = 39;
inline constexpr int TEMPERATURE_CHANNEL = 62;
inline constexpr std::size_t SCAN_SWITCHES = 128;  // 6 u32, 28 switches each
inline constexpr int SWITCH_COUNT = 168;
inline constexpr int SWITCHES_PER_WORD = 28;
inline constexpr std::size_t SCAN_SWITCHES_END = 152;
inline constexpr std::size_t SCAN_ENCODER = 152;
inline constexpr std::size_t SCAN_STATUS = 154;
inline constexpr std::size_t SCAN_VERSION = 155;
inline constexpr std::size_t SCAN_KEYS = 156;  // 4 u32
inline constexpr std::size_t SCAN_KEYS_END = 172;
inline constexpr std::size_t SCAN_VELOCITY = 172;
inline constexpr int KEY_COUNT = 128;
inline constexpr std::uint8_t DEFAULT_PANEL_VERSION = 4;

// Driver requests.
inline constexpr unsigned long REQ_RESYNC = 0x50;        // no argument
inline constexpr unsigned long REQ_RUN_OUTPUTS = 0x51;   // int: 0 outputs held off, 1 running
inline constexpr unsigned long REQ_BUFFER_STATE = 0x53;  // int out: buffer state
inline constexpr unsigned long REQ_RUN_CODEC = 0x54;     // int: 0 codec off, 1 running

// The counter of the first period after the driver starts.
inline constexpr std::uint32_t FIRST_COUNTER = 0x1000;

}  // namespace board
