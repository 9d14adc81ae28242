// The fixed-size messages on the real-time datagram ports, byte for byte as they travel.
#pragma once

#include <array>
#include <bit>
#include <cstdint>
#include <cstring>
#include <optional>

static_assert(std::endian::native == std::endian::little, "messages carry little-endian words");

namespace msgbytes {
inline std::uint32_t getWord(const std::uint8_t* p) {
    std::uint32_t v;
    std::memcpy(&v, p, sizeof v);
    return v;
}
inline void putWord(std::uint8_t* p, std::uint32_t v) {
    std::memcpy(p, &v, sizeof v);
}
}  // namespace msgbytes

// ALSA sequencer event types carried in byte 0 of a PanelMidiMessage.
enum class PanelMidiKind : std::uint8_t {
    NoteOn = 6,
    NoteOff = 7,
    Controller = 10,
    ChannelPressure = 12,
    PitchBend = 13,
    WheelController = 90,  // user event 0: per-timbre wheel controller
};

// Port 0, engine thread to MIDI router.
struct PanelMidiMessage {
    std::uint8_t kind = 0;
    std::uint8_t data1 = 0;
    std::uint8_t data2 = 0;
};

// Port 3, note router to engine.
struct NoteMessage {
    std::uint8_t note = 0;
    std::uint8_t velocity = 0;
    std::uint8_t source = 0;     // 0 panel keys, 1-16 DIN, 17-32 USB, 33-41 generators
    std::uint8_t timbre = 0;     // 0 A, 1 B, 2 both
    std::uint8_t voiceMask = 0;  // type 1 only
    std::uint8_t replyForm = 0;  // type 1: 0 short reply (code 3), else full reply (code 2)
    std::uint8_t cookie0 = 0;    // sender's bytes, echoed by type-1 replies
    std::uint8_t cookie1 = 0;
    std::uint8_t type =
        0;  // 0 start, 1 start on voices, 2 release, 3 all off, 4-6 generator releases
};

enum class NoteReplyCode : std::uint8_t {
    Started = 0,               // answer to type 0
    Released = 1,              // answer to type 2
    StartedOnVoices = 2,       // answer to type 1 with a reply form
    StartedOnVoicesBrief = 3,  // answer to type 1 without one
};

// Port 4, engine to note router: one per note message of type 0, 1 or 2.
struct NoteReply {
    std::uint8_t result = 0;   // voices started or released, bit v = voice v
    std::uint8_t timbre = 0;   // codes 2 and 3
    std::uint8_t cookie0 = 0;  // codes 2 and 3
    std::uint8_t cookie1 = 0;  // code 2
    std::uint8_t code = 0;
};

// The reply a note message gets for a result mask; none for types 3 and up.
std::optional<NoteReply> noteReplyFor(const NoteMessage& m, std::uint8_t result);

// Port 2, MIDI router to engine.
struct RouterEngineCommand {
    std::uint8_t command = 0;  // 0 restart LFOs, 1 / 2 release played notes of timbre A / B
};

// Codes of EngineRouterMessage.
enum class EngineRouterCode : std::uint8_t {
    ClockInRate = 0,         // float: beats per second of the clock input
    ClockInPpqn = 1,         // float: pulses per beat
    ArpClockDetect = 2,      // int: clock-detect flag when an arpeggiator is switched on
    SeqPlayClockDetect = 3,  // int: clock-detect flag, sequencer not playing
    SeqPlaying = 4,          // int: 0
    ClockOutSource = 5,
    InternalClockDivision = 6,
    ClockSource = 7,
    ClockInMode = 8,
    ArpSettingA = 9,
    ArpSettingB = 10,
    ReleasedPlayedA = 11,  // acknowledges RouterEngineCommand 1
    ReleasedPlayedB = 12,  // acknowledges RouterEngineCommand 2
    HoldA = 13,
    HoldB = 14,
};

// Port 2, engine to MIDI router: a 32-bit value (float for codes 0 and 1), a code byte and
// three bytes without meaning.
struct EngineRouterMessage {
    std::array<std::uint8_t, 4> value{};
    std::uint8_t code = 0;
    std::array<std::uint8_t, 3> spare{};

    static EngineRouterMessage ofFloat(EngineRouterCode c, float v) {
        return make(c, std::bit_cast<std::uint32_t>(v));
    }
    static EngineRouterMessage ofInt(EngineRouterCode c, std::int32_t v) {
        return make(c, static_cast<std::uint32_t>(v));
    }
    float floatValue() const { return std::bit_cast<float>(msgbytes::getWord(value.data())); }
    std::int32_t intValue() const {
        return static_cast<std::int32_t>(msgbytes::getWord(value.data()));
    }

  private:
    static EngineRouterMessage make(EngineRouterCode c, std::uint32_t bits) {
        EngineRouterMessage m;
        msgbytes::putWord(m.value.data(), bits);
        m.code = static_cast<std::uint8_t>(c);
        return m;
    }
};

// Port 5, UI to engine.
struct UiEngineCommand {
    std::uint8_t command = 0;  // 0 shared pots global, 1 shared pots normal, 2 program the panel
};

enum class EngineUiKind : std::uint8_t {
    SettingChanged = 0,        // id and value meaningful
    PanelFirmwareWritten = 1,  // value: the flash tool's status, 0 when it succeeded
};

// Ids of user settings reported by EngineUiMessage kind 0 (31 and 32 are not sent).
enum class UserSettingId : std::int32_t {
    KeyboardMidiOutChannel = 0,
    LhcMidiOutChannel = 1,
    MultiMode = 2,
    MidiInChannel = 3,
    MultiInBChannel = 4,
    SeqProgramChangeChannel = 5,
    LocalKeyboard = 6,
    LocalLhc = 7,
    SendControllers = 8,
    ReceiveControllers = 9,
    SendProgramChange = 10,
    ReceiveProgramChange = 11,
    ClockSource = 12,
    ArpStartStopInput = 13,
    SeqStartStopInput = 14,
    ShowParameterChanges = 15,
    SustainInPolarity = 16,
    ClockOutSource = 17,
    InternalClockDivision = 18,
    ParameterChangeTime = 19,  // float
    KnobMode = 20,
    RecordTimeQuantise = 21,
    RecordGateLength = 22,
    DefaultGateLength = 23,  // float
    DefaultVelocity = 24,
    RecordPitchQuantise = 25,
    SeqTranspose = 26,
    ResetOnStop = 27,
    AdvanceQuantise = 28,
    SeqChainDirection = 29,
    LiveRecordMode = 30,
    SequenceChange = 33,
    KeyMap = 34,
    AftertouchSensitivity = 35,
    ClockInPpqn = 36,
    MidiStartStopOutput = 37,
    MidiClockOutput = 38,
    GlobalTune = 39,  // float
    ClockInMode = 40,
};

// Port 5, engine to UI pump: 32-bit id, 32-bit value (a float's bits for ids 19, 23, 39), kind.
struct EngineUiMessage {
    std::array<std::uint8_t, 4> id{};
    std::array<std::uint8_t, 4> value{};
    std::uint8_t kind = 0;

    static EngineUiMessage setting(UserSettingId s, std::int32_t v) {
        return make(s, static_cast<std::uint32_t>(v));
    }
    static EngineUiMessage setting(UserSettingId s, float v) {
        return make(s, std::bit_cast<std::uint32_t>(v));
    }
    static EngineUiMessage panelFirmwareWritten(std::int32_t status) {
        EngineUiMessage m;
        m.kind = static_cast<std::uint8_t>(EngineUiKind::PanelFirmwareWritten);
        msgbytes::putWord(m.value.data(), static_cast<std::uint32_t>(status));
        return m;
    }
    std::int32_t idValue() const { return static_cast<std::int32_t>(msgbytes::getWord(id.data())); }
    std::int32_t intValue() const {
        return static_cast<std::int32_t>(msgbytes::getWord(value.data()));
    }

  private:
    static EngineUiMessage make(UserSettingId s, std::uint32_t bits) {
        EngineUiMessage m;
        msgbytes::putWord(m.id.data(), static_cast<std::uint32_t>(s));
        msgbytes::putWord(m.value.data(), bits);
        m.kind = static_cast<std::uint8_t>(EngineUiKind::SettingChanged);
        return m;
    }
};

// Port 1, a test process to the diagnostic listener: command code and two arguments.
struct CliCommand {
    std::int32_t code = 0;
    std::int32_t argument = 0;
    std::int32_t argument2 = 0;
};

static_assert(sizeof(PanelMidiMessage) == 3);
static_assert(sizeof(NoteMessage) == 9);
static_assert(sizeof(NoteReply) == 5);
static_assert(sizeof(RouterEngineCommand) == 1);
static_assert(sizeof(EngineRouterMessage) == 8);
static_assert(sizeof(UiEngineCommand) == 1);
static_assert(sizeof(EngineUiMessage) == 9);
static_assert(sizeof(CliCommand) == 12);
