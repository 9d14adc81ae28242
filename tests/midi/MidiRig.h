// Test stand-ins around the MIDI side: the engine's ends of the real-time ports and a sequencer
// that records what it is asked.
#pragma once

#include <sys/socket.h>

#include <fcntl.h>
#include <array>
#include <string>
#include <vector>

#include "contracts/EngineMessages.h"
#include "contracts/PortTable.h"
#include "midi/IdleSequencerLink.h"
#include "platform/RtPort.h"

namespace midirig {

// Sends the object's raw bytes as one message, so M must be a plain struct with the layout the
// receiver expects. Success means that the full size was accepted; an error or a short count gives
// false.
template <class M>
bool sendRtMessage(int sock, const M& m) {
    return platform::rtSend(sock, &m, sizeof m, 0) == static_cast<ssize_t>(sizeof m);
}

// Returns at once when nothing is waiting. A false result means an empty queue, an error or a
// message of another size, which is what ends the draining loops below.
template <class M>
bool receiveRtMessage(int sock, M& m) {
    return platform::rtRecv(sock, &m, sizeof m, MSG_DONTWAIT) == static_cast<ssize_t>(sizeof m);
}

// The engine's socket ends of ports 0, 2, 3 and 4, bound on a fresh port table.
class EnginePorts {
  public:
    EnginePorts() {
        // The port table is emptied first, so ports bound by an earlier rig cannot clash with
        // these.
        platform::rtResetPorts();
        for (int port : {PANEL_MIDI_PORT, ROUTER_PORT, NOTE_PORT, NOTE_REPLY_PORT}) {
            const RtPortEntry& entry = RT_PORTS[port];
            const int s = platform::rtSocket();
            // Pool and message sizes come from the shared port table and are set before the bind.
            platform::rtSetPoolSize(s, entry.poolBytes);
            platform::rtSetMessageSizes(s, entry.toOrdinaryBytes, entry.toRealtimeBytes);
            platform::rtBind(s, port);
            sockets_[port] = s;
        }
    }
    // Resetting the whole table releases the ports, so only one rig should be alive at a time.
    ~EnginePorts() { platform::rtResetPorts(); }
    // A copy would reset the port table in its own destructor while the original was still using
    // it.
    EnginePorts(const EnginePorts&) = delete;
    EnginePorts& operator=(const EnginePorts&) = delete;

    // The port must be 0 to 5, as the index is not checked. Ports this class does not bind give
    // -1.
    int socket(int port) const { return sockets_[port]; }
    // A pipe end as the router opens it.
    static int openPipe(int port) {
        const std::string path = "/dev/rtp" + std::to_string(port);
        // Non-blocking, so a read with nothing waiting does not hang the test. The handle goes to
        // the caller and is not kept here.
        return platform::rtPipeOpen(path.c_str(), O_RDWR | O_NONBLOCK);
    }

    // Drains the queue in arrival order, so a second call returns just what came in since the
    // first.
    std::vector<NoteMessage> notes() {
        std::vector<NoteMessage> out;
        NoteMessage m;
        while (receiveRtMessage(sockets_[NOTE_PORT], m)) out.push_back(m);
        return out;
    }
    std::vector<RouterEngineCommand> commands() {
        std::vector<RouterEngineCommand> out;
        RouterEngineCommand c;
        while (receiveRtMessage(sockets_[ROUTER_PORT], c)) out.push_back(c);
        return out;
    }
    void sendPanel(std::uint8_t kind, std::uint8_t a, std::uint8_t b) {
        const PanelMidiMessage m{kind, a, b};
        sendRtMessage(sockets_[PANEL_MIDI_PORT], m);
    }
    void sendControl(const EngineRouterMessage& m) { sendRtMessage(sockets_[ROUTER_PORT], m); }
    void sendReply(const NoteReply& r) { sendRtMessage(sockets_[NOTE_REPLY_PORT], r); }

  private:
    std::array<int, 6> sockets_{-1, -1, -1, -1, -1, -1};
};

// Records the calls the router and note router make.
class RecordingSequencer : public IdleSequencerLink {
  public:
    struct Note {
        int note, velocity, source, timbre;
        // Lets tests compare whole vectors of notes.
        bool operator==(const Note&) const = default;
    };
    std::vector<Note> recordedOn;
    std::vector<std::pair<int, int>> recordedOff;
    std::vector<std::pair<int, int>> parameters;
    std::vector<SequenceLengthEdit> lengthEdits;
    std::vector<std::pair<int, int>> selections;
    std::vector<std::uint32_t> starts;
    int stops = 0;
    int continues = 0;
    bool transposeActive = false;
    int transpose = 0;
    // No 8-bit tag can be -1, so it marks that no tag was ever set, as distinct from tag 0.
    int cancelTag = -1;
    int recordingCleared = 0;
    // Set by the test itself: starting or stopping the transport is recorded but does not change
    // what isPlaying() reports.
    bool playing = false;
    bool tempoChanged = false;
    float tempo = 120.0f;
    std::vector<float> storedTempi;
    std::vector<bool> forced;
    bool stepClockPulse = false;
    std::vector<std::uint32_t> updates;
    // Empty until setStopCallbacks hands them over; calling one before that throws
    // std::bad_function_call.
    std::function<void()> sequenceStop;
    std::function<void()> midiStop;

    void update(std::uint32_t tick) override {
        updates.push_back(tick);
        // The call is passed on after recording, so the base class still does its own part.
        IdleSequencerLink::update(tick);
    }
    bool isPlaying() const override { return playing; }
    void startTransport(std::uint32_t startTick) override {
        starts.push_back(startTick);
        IdleSequencerLink::startTransport(startTick);
    }
    void continueTransport() override { ++continues; }
    void stopTransport() override { ++stops; }
    void setForceSixteenth(bool f) override { forced.push_back(f); }
    // Keeps just the latest level, unlike setForceSixteenth, which keeps every call in order.
    void setStepClockPulse(bool on) override { stepClockPulse = on; }
    // Reading clears the flag, so one change set by a test is reported once.
    bool takeTempoChanged() override { return std::exchange(tempoChanged, false); }
    float sequenceTempo() const override { return tempo; }
    void storeTempo(float bpm) override { storedTempi.push_back(bpm); }
    void editLength(SequenceLengthEdit e) override { lengthEdits.push_back(e); }
    void selectSequenceFromMidi(int bank, int program) override {
        selections.emplace_back(bank, program);
    }
    void recordNoteOn(int n, int v, int s, int t) override { recordedOn.push_back({n, v, s, t}); }
    void recordNoteOff(int n, int s) override { recordedOff.emplace_back(n, s); }
    void recordParameter(int p, int v) override { parameters.emplace_back(p, v); }
    void clearRecordingKeys() override { ++recordingCleared; }
    bool keyTransposeActive() const override { return transposeActive; }
    void setKeyTranspose(int semitones) override { transpose = semitones; }
    void setCancelTag(std::uint8_t tag) override { cancelTag = tag; }
    void setStopCallbacks(std::function<void()> s, std::function<void()> m) override {
        sequenceStop = std::move(s);
        midiStop = std::move(m);
    }
};

}  // namespace midirig
