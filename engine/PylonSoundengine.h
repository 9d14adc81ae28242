// The sound engine: one object owning everything the two real-time threads touch, the period
// loop that paces it on the platform driver, the engine modes and the normal-play cycle.
#pragma once

#include <pthread.h>

#include <array>
#include <atomic>
#include <cstdint>
#include <mutex>
#include <optional>
#include <semaphore>
#include <thread>

#include "contracts/EngineClock.h"
#include "contracts/SharedRates.h"
#include "contracts/TuningData.h"
#include "engine/DelayDerivations.h"
#include "engine/DriverWindows.h"
#include "engine/EngineCallbacks.h"
#include "engine/EngineChannels.h"
#include "engine/EngineRequests.h"
#include "engine/HardwareInputs.h"
#include "engine/MidiSideLinks.h"
#include "engine/ModulationSection.h"
#include "engine/OutputStage.h"
#include "engine/ParameterApply.h"
#include "engine/ServiceState.h"
#include "engine/TapTempo.h"
#include "engine/VoiceRouting.h"
#include "engine/VoiceSection.h"

class BaseElement;
class PanelState;
class PanelProcessor;

// What the engine works with and does not own, fixed at construction.
struct EngineNeighbours {
    PanelState& panelState;
    PanelProcessor& panelProcessor;
    SharedRates& sharedRates;
    ChordMemory& chords;
    const TuningData& tuning;
    TuningOffsets& tuningOffsets;
};

class PylonSoundengine {
  public:
    explicit PylonSoundengine(const EngineNeighbours& neighbours);
    virtual ~PylonSoundengine();
    PylonSoundengine(const PylonSoundengine&) = delete;
    PylonSoundengine& operator=(const PylonSoundengine&) = delete;

    // --- Bring-up ---
    // Opens the driver and maps its windows, then creates the sockets of ports 2 to 5. A
    // driver or window that cannot be had ends the process with a message naming it.
    void openHardware();
    // Starts "soundengine-dsp-sfifo" and "modmap-delay-dsp-sfifo"; normal play from the first
    // period on.
    void startThreads();
    // Stops both threads by a flag (the driver read is cancelled, the modulation thread woken)
    // and joins them. Safe to call twice, from two threads at once (the firmware-update worker
    // and the shutdown): the second caller waits until the first has joined every thread.
    // Safe without started threads.
    void stopThreads();
    bool threadsRunning() const { return engineThreadStarted_.load() || modThreadStarted_.load(); }
    // From a stop until the next start: the engine thread takes no more periods.
    bool stopping() const { return stopping_.load(); }

    // --- Period loop ---
    // The engine thread's loop body: waits for the driver's next period and runs it. False
    // once the driver read is cancelled for shutdown.
    bool waitAndRunPeriod();
    // One period with the counter the driver read returned: take the requests of other
    // threads, then resynchronise or render the current mode and exchange the halves. Tests
    // step it directly.
    void runOnePeriod(std::uint32_t counter);
    // The modulation thread's body for one wake-up; false once stopped.
    bool runOneModulationBlock() { return modulation_.serveOne(); }

    // --- Modes and split (any thread; the engine thread takes them at its next period) ---
    // Returns the switch's ticket for modeApplied.
    std::uint32_t setVoiceMode(VoiceModes mode);
    void setVoiceSplit(int countA, int countB);
    // The mode last asked for (the engine takes it up at its next period).
    VoiceModes voiceMode() const { return static_cast<VoiceModes>(requestedMode_.load()); }
    // True once the engine thread applied the switch setVoiceMode gave this ticket for (ticket
    // 0, a dropped request, counts as applied). From then on the engine's periods in the
    // earlier mode are over: a service thread may change what that mode left to it.
    bool modeApplied(std::uint32_t ticket) const {
        const std::uint32_t applied = appliedRequests_.load(std::memory_order_acquire);
        return ticket == 0 || static_cast<std::int32_t>(applied - ticket) >= 0;
    }
    // Service threads: waits a millisecond at a time until modeApplied(ticket). An engine that
    // takes no period within a second is not running, so there is nothing to wait for then.
    void awaitMode(std::uint32_t ticket) const;
    // Engine thread (and the bring-up): applies the split to the voices.
    void reassignVoices() { voices_.reassignVoices(); }
    // Timbre A's and B's voice counts as the engine thread published them at the end of its
    // last period, for readers on other threads (the diagnostic listener).
    struct VoiceCounts {
        int a = ENGINE_VOICES;
        int b = 0;
    };
    VoiceCounts publishedVoiceCounts() const;
    // Each voice's meter grey as the engine thread published it at the end of its last period,
    // for the patch page: 0 for an idle voice, 32 (silent) to 255 (full) for a sounding one.
    std::uint8_t voiceMeterGrey(int voice) const;
    // Engine thread: publishes the voice meters (each period, after the voices were computed).
    void publishVoiceMeters();

    // --- Whole-patch recall (any thread, the engine thread included; never blocks) ---
    // The engine thread recalls the slot into both timbres at the start of its next period,
    // then clears the touched marks when asked; the apply pass of that period takes the
    // changes. A later request before then replaces an earlier one.
    void requestPatchRecall(int slot, bool clearTouched);
    // True while the engine thread recalls a requested patch: the changes it announces are
    // the recall's own.
    bool recallRunning() const { return recallRunning_.load(std::memory_order_acquire); }

    // --- Render routines (engine thread) ---
    void renderNormal();
    void renderTuner();
    void renderCvCal();
    // A changed "manualCalValue" (low 8 bits) to the trim DAC of voice manualCalVoice_ on its
    // calibration kind's channel; the CV-calibration cycle's step.
    void writeManualTrim();
    void renderAutoCal();
    void renderTest();
    // Test state, tones and routings back to their starting values (any thread).
    void resetTestState();
    // --- Clock-loopback test (any thread; the test periods take the setting up) ---
    // The clock output follows a test clock of hz while the engine renders the test mode.
    void startClockLoopback(float hz);
    // The clock input's period count (ticks of 98.305 MHz) as the last test period read it;
    // 0 when no period was measured.
    std::uint32_t clockInPeriodCount() const { return service_.testState_.clockInCount_.load(); }
    // The clock-detect input in volts as the last period published it.
    float clockDetectVolts() const { return inputs_.publishedFrame().clockDetect; }
    // The sustain-pedal input (-1..+1 after calibration) as the last period published it.
    // Nothing before the first period has read the inputs.
    std::optional<float> sustainInputLevel() const {
        if (!inputs_.hasPublished()) return std::nullopt;
        return inputs_.publishedFrame().sustain;
    }
    // Oscillator period counter index (OSC1 v, OSC2 8 + v, mod oscillator 16 + v) as the
    // hardware last wrote it; 0 without the input window or for an index outside 0..23.
    std::uint32_t oscPeriodCount(int index) const;

    // --- Parts of the normal cycle, in their order ---
    void takeNoteMessage();
    void drainRouterCommands();
    void drainUiCommands();
    void writeLfoIndicators();
    void serveChaseLight();
    void runPanelPass();
    void applyChangedParameters();
    void reportExternalClock();
    // A clock cable is plugged in: the clock-detect input reads 0.3 or more.
    bool clockInDetected() const;
    void updateClockOut();
    void readHardwareInputs() { inputs_.readHardwareInputs(windows_.mapper2Current_); }
    void renderModulationAndOutput();

    // Global LFO rate: knob plus modulation through the rate table or the tempo, 0..12000 Hz.
    float globalLfoRateHz(const GlobalLfo& lfo, float modulation) const;
    // Copies block words 0-7 and 17 into both control halves.
    void pushHardwareControl() {
        output_.pushHardwareControl(windows_.mapper3Current_, windows_.mapper3Other_);
    }

    // Delay derivations: the handlers and rules set their input in delayInputs_, then call one.
    void updateDelayTimes();
    void updateDelayCharacter();

    // Offers a modulation-map source row to quick assign (an assign button was pressed).
    void offerAssignSource(std::uint8_t source) {
        callbacks_.assignCallback_(static_cast<ModMapExposedSourcesAndControllers>(source));
    }

    // The UI's panel-activity handler, copied into the panel processor.
    void setPanelChangeCallback(std::function<void()> callback);

    // --- Timbre arrangement (engine thread, inside the apply pass) ---
    // On a change of the displayed timbre (or when forced): a pending timbre change and, in
    // the single arrangement, voices for the displayed timbre and the router's timbre.
    void followDisplayTimbre(int force);
    // Entering a split or stack: an empty timbre gets one voice, the split before is kept.
    void ensureBothTimbresHaveVoices();
    // Back to the single arrangement, with the split that was kept on entry.
    void leaveArrangement();
    // Single arrangement: the displayed timbre gets all voices if it has none, and the notes.
    void giveDisplayedTimbreVoices();

    // --- Encoder (engine thread: the apply pass, and the CV-calibration cycle for the turn) ---
    void applyEncoderPress();
    void applyEncoderTurn();

    // Hooks the bring-up installs into the router, arpeggiator and sequencer (their threads).
    void onMidiActivity(bool on);
    void onClockOut() { output_.clockOutCountdown_.store(5); }
    void onSequencerClockTick() { chaseLightRequest_.store(1); }

    // --- The MIDI side: stand-ins until the bring-up connects the real objects, before the
    // first parameter pass; the engine thread calls them ---
    void connectMidiSide(const MidiSideLinks& links);
    ArpeggiatorControl& arpeggiator() { return *arpeggiator_; }
    SequencerControl& sequencer() { return *sequencer_; }
    NoteRouterControl& noteRouter() { return *noteRouter_; }
    MidiRouterControl& midiRouter() { return *midiRouter_; }

    // --- Neighbours ---
    PanelState& panelState_;
    PanelProcessor& panelProcessor_;
    SharedRates& tempoState_;
    const TuningData& tuning_;
    TuningOffsets& tuningOffsets_;

    // --- Sub-objects, each with one responsibility ---
    DriverWindows windows_;
    EngineChannels channels_;
    OutputStage output_;
    VoiceSection voices_;
    ModulationSection modulation_;
    HardwareInputs inputs_;
    EngineCallbacks callbacks_;
    ParameterApply apply_;
    ServiceState service_;

    // The sequencer (router thread) writes its steps per quarter note here; the normal cycle
    // copies it into the tempo record for the panel LEDs.
    EngineClock engineClock_;

    // --- Mode state (engine thread, except the requests) ---
    std::int32_t voiceMode_ = 0;
    using RenderRoutine = void (PylonSoundengine::*)();
    RenderRoutine renderRoutine_ = &PylonSoundengine::renderNormal;
    bool resyncRequest_ = false;
    // Set by every split change, cleared with the end-of-change notice of the apply pass.
    std::atomic<std::uint8_t> timbreChangePending_{0};

    // --- Timbre arrangement (engine thread) ---
    std::int32_t timbreArrangement_ = 0;  // 0 single, 1 split, 2 stack
    std::int32_t lastDisplayTimbre_ = 0;
    // Set while entering an arrangement kept the split before it in the pair below.
    std::uint8_t voiceSplitSaved_ = 0;
    std::int32_t arrangementSavedCountA_ = ENGINE_VOICES;
    std::int32_t arrangementSavedCountB_ = 0;
    std::uint8_t dynamicVoiceAllocation_ = 0;
    // The element the endless encoder edits: set and cleared by the user interface's pages,
    // read once per turn by the engine thread.
    std::atomic<BaseElement*> encoderTarget_{nullptr};
    // Ends a pending quick assignment of the edited timbre(s) (both under linked edit, else
    // the displayed one): the slot keeps its settings and is no longer pending, and the
    // destination's own knob gets its value back (UI pump thread).
    void clearPendingAssign();

    // --- Normal-cycle state ---
    std::uint8_t sharedPotsGlobal_ = 0;
    std::atomic<std::uint8_t> chaseLightRequest_{0};  // router thread sets, engine thread clears
    std::uint32_t clockInStatus_ = 0;
    std::uint32_t clockInCount_ = 0;
    std::uint8_t clockInEdge_ = 0;
    float clockInPpqn_ = 4.0f;
    std::array<std::int32_t, 2> noteRegister_{};      // last note started, per timbre
    std::array<std::int32_t, 2> velocityRegister_{};  // its velocity
    std::array<std::int32_t, 2> pulseCount_{};        // note-start pulses not yet sent
    // Notes that started voices since the start: the engine thread counts, the run log reads.
    std::atomic<std::uint32_t> notesPlayed_{0};
    float tempo_ = 120.0f;
    // While set, a moved knob only offers its destination to the mod-map page; its own
    // parameter keeps its value. Written by the UI pump, read by the engine's apply pass.
    std::atomic<std::uint8_t> quickAssignDestinationMode_{0};
    std::uint8_t panelModeOn_ = 0;
    float outputUnmuteGain_ = 1.0f;
    float globalTuneSetting_ = 0.0f;
    TuningCompensation tuningCompensation_{};
    TapTempo tapTempo_;

    // --- Delay base values (the handlers write them, the cycle adds the modulation) ---
    float delayTimeLeft_ = 0.0f;
    float delayTimeRight_ = 0.0f;
    float delayFeedbackAmount_ = 0.0f;
    float delayDiffusionAmount_ = 0.0f;
    float delayDiffusionModAmount_ = 0.0f;
    float delayDiffusionTime_ = 0.0f;
    float delayFilterAmount_ = 0.0f;
    float delayMultiTapAmount_ = 0.0f;
    float delayMixAmount_ = 0.0f;
    float delaySendAmount_ = 1.0f;
    std::uint8_t delayMainOutOn_ = 1;
    std::uint8_t delayHeadphoneOutOn_ = 1;
    // "LOW CUT FREQ" for the output stage: the apply pass and the CV-calibration cycle write it
    // (engine thread), the calibrator zeroes it under the calibration lock (its own thread).
    std::atomic<float> outputLowCut_{0.0f};
    float delayLastLeft_ = -1.0f;  // the last time sums handed to the delay
    float delayLastRight_ = -1.0f;
    DelayParameters delayParameters_{};
    DelayInputs delayInputs_{};

    // --- Panel firmware update, run by a worker thread ---
    enum class FlashState : std::uint8_t { Idle, Armed, Running, Done };
    std::atomic<FlashState> flashState_{FlashState::Idle};
    std::atomic<int> flashResult_{0};

  private:
    IdleArpeggiator idleArpeggiator_;
    IdleSequencer idleSequencer_;
    IdleNoteRouter idleNoteRouter_;
    IdleMidiRouter idleMidiRouter_;
    ArpeggiatorControl* arpeggiator_ = &idleArpeggiator_;
    SequencerControl* sequencer_ = &idleSequencer_;
    NoteRouterControl* noteRouter_ = &idleNoteRouter_;
    MidiRouterControl* midiRouter_ = &idleMidiRouter_;

    static void* engineThreadEntry(void* self);
    static void* modThreadEntry(void* self);
    void flashWorkerLoop();
    void serveFlash();
    void takeRequests();
    void serveRecallRequest();
    void publishVoiceCounts();
    void applyVoiceMode(int mode);
    // --- Service-mode cycles (engine thread) ---
    const VoiceTestRouting* calRouting(std::uint32_t kind) const;
    void applyServiceRouting(int voice, const VoiceTestRouting* routing, RoutingForm form,
                             bool calOutputOn);
    void setUpCalibrationVoices(bool automatic,
                                const std::array<VoiceCalRequest, ENGINE_VOICES>& requests);
    // The CV-calibration cycle's copy of the requests and the CV-out points the screens
    // changed, taken under the calibration lock when it is free (never waiting for it).
    void takeCvCalRequests();
    // The CV outputs of both calibration modes: the test levels the wizard or a CV pass set.
    void takeCvOutTestLevels();
    // Every period: the CV-input points a CV pass handed over, when the calibration lock is
    // free (never waiting for it).
    void takeCvInPoints();
    std::array<VoiceCalRequest, ENGINE_VOICES> cvCalRequests_{};
    void setUpAutoCalKindWords(int voice, const VoiceCalRequest& request);
    void writeCalibrationControlHalf();
    void silenceAudioWords(int frame);
    void captureFrame(int frame);
    void renderTestFrame(int frame);
    void applyVoiceSplit(int countA, int countB);

    // The mode last asked for; written by any thread.
    std::atomic<std::int32_t> requestedMode_{0};
    // How many requests the engine thread has applied: it stores (release), service threads
    // waiting for a mode switch read (acquire).
    std::atomic<std::uint32_t> appliedRequests_{0};
    EngineRequests requests_;
    // The requested recall: slot * 2 plus 1 when touched marks are cleared; NO_RECALL when none.
    static constexpr std::int32_t NO_RECALL = -1;
    std::atomic<std::int32_t> recallRequest_{NO_RECALL};
    std::atomic<bool> recallRunning_{false};
    // Timbre A's count in the low byte, B's in the next: one word, so a reader gets a pair.
    std::atomic<std::uint32_t> publishedVoiceCounts_{ENGINE_VOICES};
    std::array<std::atomic<std::uint8_t>, ENGINE_VOICES> voiceMeterGreys_{};
    std::atomic<bool> stopping_{false};
    pthread_t engineThread_{};
    pthread_t modThread_{};
    // Serialises the start and the stops; the flags are read by any thread.
    std::mutex lifecycleMutex_;
    std::atomic<bool> engineThreadStarted_{false};
    std::atomic<bool> modThreadStarted_{false};
    std::thread flashWorker_;
    std::binary_semaphore flashGo_{0};
    std::array<float, FRAMES_PER_PERIOD> envelope1_{};
    std::array<float, FRAMES_PER_PERIOD> envelope2_{};
    unsigned globalLfoSeed_ = 0x5eed5u;
};
