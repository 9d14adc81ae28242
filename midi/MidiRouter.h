// The hub between the keyboard and panel, the two MIDI ports, the user interface, the engine's
// note side and the musical clock. Its thread runs one loop that drains, in a fixed order, the
// engine's control messages and note replies, the UI queue, the due scheduler events, the panel
// pipe and the sequencer input clients, then keeps musical time (384 ticks per quarter note)
// and steps the arpeggiator and the sequencer. Everything sent as MIDI leaves through it.
#pragma once

#include <alsa/asoundlib.h>
#include <poll.h>
#include <pthread.h>

#include <array>
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>

#include "contracts/EngineMessages.h"
#include "contracts/RouterControl.h"
#include "midi/MidiScheduler.h"
#include "midi/RouterMessages.h"
#include "platform/SeqClient.h"

class Arpeggiator;
class BaseElement;
class NoteRouter;
class PanelState;
class SequencerLink;
struct SharedRates;

// Tempo follow state of one MIDI clock input.
struct ClockFollow {
    int source = 0;   // the clock state it stands for: 2 DIN, 3 USB
    int running = 0;  // 1 after Start or Continue, 0 after Stop
    std::uint8_t seen = 0;
    double previous = 0.0;  // seconds of the previous clock's real-time stamp
    double accumulated = 0.0;
    int count = 0;
};

enum ClockState : int { CLOCK_INTERNAL = 0, CLOCK_ANALOG = 1, CLOCK_DIN = 2, CLOCK_USB = 3 };
inline constexpr int CLOCK_SOURCE_AUTO = 4;
inline constexpr double MIN_TEMPO = 30.0;
inline constexpr double MAX_TEMPO = 300.0;

class MidiRouter : public MidiRouterControl {
  public:
    // One sequencer client with its port and poll descriptors.
    struct Client {
        std::unique_ptr<platform::SeqClient> seq;
        int id = -1;
        int port = 0;
        std::array<pollfd, 4> fds{};
        int fdCount = 0;
        bool hungUp = false;
    };

    MidiRouter(NoteRouter& noteRouter, Arpeggiator& arpeggiator, SequencerLink& sequencer,
               PanelState& panel, MidiScheduler& scheduler);
    ~MidiRouter();
    MidiRouter(const MidiRouter&) = delete;
    MidiRouter& operator=(const MidiRouter&) = delete;

    // --- Bring-up ---
    // Opens the three sequencer clients, their ports, the queue and the subscriptions. Without
    // a sequencer it says so once and the router runs without MIDI I/O; false then.
    bool openSequencerClients();
    // The same on clients the caller opened (tests hand in host sequencer clients).
    bool setUpSequencerClients(std::unique_ptr<platform::SeqClient> internal,
                               std::unique_ptr<platform::SeqClient> usb,
                               std::unique_ptr<platform::SeqClient> din);
    // The engine's control pipe (port 2) and the note router's reply port (port 4).
    void openControlPipe();
    void startQueue();
    // Starts "midi-router-sother" (SCHED_OTHER, CPU 0, 64 KiB stack).
    void start();
    // Ends the thread (tests and an orderly exit; the running system never stops it).
    void stop();

    // --- The loop, callable step by step from tests ---
    // What the thread does first: panel pipe, all notes off, 120 BPM, clock from now.
    void begin();
    void runOnce();

    // Subscription operations on one of the router's clients (the factory loop-back test).
    int subscribePorts(platform::SeqClient& client, int senderClient, int senderPort,
                       int destClient, int destPort);
    int unsubscribePorts(platform::SeqClient& client, int senderClient, int senderPort,
                         int destClient, int destPort);
    // The DIN interface's two subscriptions (from 24:0 to the DIN client, then back): taken
    // apart for the MIDI loopback test and put back by the test reset.
    void detachDin();
    void attachDin();

    // Sends one event to both outputs (USB first), then to sentCallback_.
    void send(snd_seq_event_t ev);

    // --- Requests from other threads ---
    void requestPanic() override { panicPending_.store(1, std::memory_order_release); }
    void requestTempo(float bpm) override;
    // Drops a tempo request not yet taken (the start-up's, which no player made).
    void discardTempoRequest() { tempoChangePending_.store(0, std::memory_order_release); }
    bool followsPanelTempo() const override {
        return panelTempoFollowed_.load(std::memory_order_acquire);
    }

    // --- Clock (the router thread) ---
    void setClockSource(int state);
    void updateClockSource();
    void followClockIn(ClockFollow& follow, double clockSeconds);
    void handleControlMessage(const EngineRouterMessage& m);
    // requested: the tempo answers the pending request (the BPM element's).
    void setTempo(double bpm, bool writeSequence, bool requested = false);
    void startTransport();

    double tickPosition() const { return tickPosition_; }
    double nextPulseBoundary() const { return nextPulseBoundary_; }
    double ticksPerPulse() const { return ticksPerPulse_; }
    double ticksPerMillisecond() const { return ticksPerMs_; }
    double msPerMidiClock() const { return msPerMidiClock_; }
    float tempo() const { return currentTempo_; }
    int clockState() const { return clockState_; }
    // Any thread (the user interface shows them).
    int autoClockSource() const { return autoSource_.load(std::memory_order_relaxed); }
    bool perStepActive() const { return perStepActive_.load(std::memory_order_relaxed) != 0; }
    const ClockFollow& usbFollow() const { return usbFollow_; }
    const ClockFollow& dinFollow() const { return dinFollow_; }
    int timbreBank() const { return timbreBank_; }
    int sequenceBank() const { return sequenceBank_; }
    const Client& internalClient() const { return internal_; }
    const Client& usbClient() const { return usb_; }
    const Client& dinClient() const { return din_; }
    int queueId() const { return queue_; }
    bool hasMidi() const { return usb_.seq != nullptr || din_.seq != nullptr; }
    // The rate record whose clock-LED blink flags follow the clock source (the bring-up).
    void setSharedRates(SharedRates* rates) { rates_ = rates; }
    // Test hook: the panel pipe's descriptor (begin() opens port 0).
    void setPanelPipe(int fd) { panelFd_.fd = fd; }

    std::function<void(const snd_seq_event_t&)> sentCallback_;
    std::function<void(const snd_seq_event_t&)> receivedCallback_;
    std::function<void(bool)> midiActivityLedCallback_;
    std::function<void()> triggerClockOutCallback_;

  private:
    static void* threadEntry(void* self);
    double nowMs() const;
    double nowSeconds() const;
    bool readable(pollfd& fd, int timeoutMs, const char* what);
    bool clientReadable(Client& c);

    // Loop steps.
    void drainControl();
    void drainReplies();
    void drainUi();
    void runDueEvents();
    void handlePanic();
    void readPanel();
    void handleSeqInput(Client& c);
    void applyTempo();
    void drainOutputs();
    void advanceClock();

    // Handlers.
    void dispatch(const MidiScheduler::Event& e);
    void handlePanelMessage(const PanelMidiMessage& m);
    void handleUiMessage(const UiRouterMessage& m);
    void handleSeqEvent(const snd_seq_event_t& ev);
    void handleController(const snd_seq_event_t& ev);
    void handleProgramChange(const snd_seq_event_t& ev);
    void applyToElement(BaseElement* e, int value7, bool toA, bool toB);
    // The timbre(s) a performance value on a channel goes to, as a controller's: multi mode
    // off, the edit timbre on the input channel of A; on, A and B by their own input channels.
    // TIMBRE_NONE when the channel selects neither.
    int performanceTimbres(int channel) const;
    void sendPanicControllers();
    void sendToUi(RouterUiMessage m);
    void writeEngineCommand(std::uint8_t command);
    void handleArpSwitch(int timbre, bool on);
    void handleSustain(int timbre, bool on);

    // Clock helpers.
    void advanceTickPosition(double now);
    void externalPulse(double now);
    void clockIn(const snd_seq_event_t& ev);
    void transportIn(const snd_seq_event_t& ev);
    void scheduleInternalPulse(std::uint32_t after);
    void scheduleMidiClock(std::uint32_t at);
    void enterPerStep();
    void leavePerStep(int newState);
    void publishTempoFollow() {
        panelTempoFollowed_.store(perStepActive_ != 0 || clockState_ == CLOCK_INTERNAL,
                                  std::memory_order_release);
    }
    bool isStartStopOut() const;

    // Settings read from the panel when used.
    int keyboardChannel() const;
    int lhcChannel() const;
    bool localKeyboard() const;
    int inChannelA() const;
    int inChannelB() const;
    int sequenceProgramChannel() const;
    bool multiMode() const;

    // The musical clock (router thread).
    double ticksPerPulse_ = 16.0;
    double tickPosition_ = 0.0;
    double positionAtLastPulse_ = 0.0;
    double nextPulseBoundary_ = 0.0;
    double lastUpdateMs_ = 0.0;
    double ticksPerMs_ = 384.0 * 120.0 / 60000.0;
    double msPerMidiClock_ = 2500.0 / 120.0;
    double nextInternalPulseMs_ = 0.0;
    float clockRateFactor_ = 4.0f;  // analog input pulses per quarter note
    std::uint8_t perStepRequested_ = 0;
    // Router thread writes them; any thread reads.
    std::atomic<std::uint8_t> perStepActive_{0};

    NoteRouter& noteRouter_;
    Arpeggiator& arpeggiator_;
    SequencerLink& sequencer_;
    PanelState& panel_;
    MidiScheduler& scheduler_;
    SharedRates* rates_ = nullptr;

    Client internal_;
    Client usb_;
    Client din_;
    int queue_ = -1;
    pollfd controlFd_{-1, POLLIN, 0};
    pollfd replyFd_{-1, POLLIN, 0};
    pollfd panelFd_{-1, POLLIN, 0};

    int clockSourceSetting_ = CLOCK_SOURCE_AUTO;
    std::atomic<int> autoSource_{CLOCK_INTERNAL};
    int clockState_ = CLOCK_INTERNAL;
    // Router thread writes it with every change of clockState_ or perStepActive_; the engine
    // thread reads it for the tempo knob.
    std::atomic<bool> panelTempoFollowed_{true};
    double lastUsbClockSec_ = -1e9;
    double lastDinClockSec_ = -1e9;
    double lastSourceCheckMs_ = 0.0;
    std::uint8_t analogClockRunning_ = 0;
    // Off until the first clock-output setting arrives: its change to on schedules the first
    // pulse.
    std::uint8_t internalClockRunning_ = 0;
    std::uint8_t internalClockOnlyWhileRunning_ = 0;
    std::uint32_t nextInternalPulseTick_ = 0;
    int internalClockDivision_ = 0;
    std::uint32_t nextMidiClockTick_ = 0;
    ClockFollow dinFollow_{CLOCK_DIN};
    ClockFollow usbFollow_{CLOCK_USB};

    // Written by other threads, taken by the router thread.
    std::atomic<std::uint8_t> tempoChangePending_{0};
    std::atomic<float> pendingTempo_{120.0f};
    float currentTempo_ = 120.0f;
    std::atomic<std::uint8_t> panicPending_{0};

    int timbreBank_ = -1;
    int sequenceBank_ = -1;
    std::uint32_t sequencerTick_ = 0;

    int toUi_ = -1;
    int fromUi_ = -1;

    pthread_t thread_{};
    bool threadStarted_ = false;
    std::atomic<bool> stopRequested_{false};
};
