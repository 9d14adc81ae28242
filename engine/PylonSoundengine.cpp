/*
 * Runs the engine's life cycle and paces its periods. The engine thread loops in waitAndRunPeriod;
 * a period first takes what other threads posted, then either resynchronises or calls the routine
 * in renderRoutine_ and exchanges the halves. Mode, split and patch changes are posted and applied
 * between rendered periods, so a routine is not swapped while it runs. Atomics carry the results
 * back: packed voice counts, the applied-request count and the recall flag. A separate worker
 * programs the panel flash, handed over through flashState_ and a semaphore.
 */
#include "engine/PylonSoundengine.h"

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>

#include "contracts/BoardLayout.h"
#include "elements/PanelProcessor.h"
#include "elements/PanelState.h"
#include "engine/ApplyOutputs.h"
#include "platform/Clock.h"
#include "platform/Commands.h"
#include "platform/FailureExit.h"
#include "platform/Threads.h"

namespace pb = board;

namespace {

constexpr float DELAY_OUTPUT_GAIN = 0.5011872f;
constexpr const char* FLASH_IMAGE = "/usr/share/orvo/firmware/v9-panel-padded.bin";
constexpr const char* FLASH_PROGRAMMER = "linux_spi:dev=/dev/spidev1.1";

}  // namespace

// The initialisers lean on member order: output_ is declared before voices_, and voices_ before
// modulation_ and inputs_, so the members passed on here are already built. Reordering the
// declarations in the class would break that.
PylonSoundengine::PylonSoundengine(const EngineNeighbours& n)
    : panelState_(n.panelState),
      panelProcessor_(n.panelProcessor),
      tempoState_(n.sharedRates),
      tuning_(n.tuning),
      tuningOffsets_(n.tuningOffsets),
      voices_(n.panelState, n.sharedRates, output_.hardwareControl_, n.chords, n.tuning,
              n.tuningOffsets),
      modulation_(ModMapLinks{n.panelState, voices_.timbreA_, voices_.timbreB_}),
      inputs_(n.panelState, n.panelProcessor, voices_.calibration_) {
    modulation_.delay_.outputGain_ = DELAY_OUTPUT_GAIN;
}

PylonSoundengine::~PylonSoundengine() {
    windows_.request(pb::REQ_RUN_OUTPUTS, 0);
    windows_.request(pb::REQ_RUN_CODEC, 0);
    stopThreads();
}

void PylonSoundengine::connectMidiSide(const MidiSideLinks& links) {
    arpeggiator_ = &links.arpeggiator;
    sequencer_ = &links.sequencer;
    noteRouter_ = &links.noteRouter;
    midiRouter_ = &links.midiRouter;
}

void PylonSoundengine::openHardware() {
    if (const char* missing = windows_.open(); missing != nullptr) {
        // Without the windows the period loop would spin or write through a null pointer.
        std::fprintf(stderr, "pylon-engine: cannot open or map the platform driver (%s)\n",
                     missing);
        platform::exitAfterFailure(1);
    }
    channels_.open();
}

void PylonSoundengine::startThreads() {
    std::lock_guard<std::mutex> lock(lifecycleMutex_);
    if (threadsRunning()) return;
    // Cleared before the threads exist; a flag left from an earlier stop would end the new engine
    // loop at its first period.
    stopping_.store(false);
    renderRoutine_ = &PylonSoundengine::renderNormal;
    flashWorker_ = std::thread([this] { flashWorkerLoop(); });
    engineThread_ = platform::startThread({"soundengine_dsp", SCHED_FIFO, 99, 1},
                                          &PylonSoundengine::engineThreadEntry, this);
    engineThreadStarted_ = true;
    modThread_ = platform::startThread({"modmap_dsp", SCHED_FIFO, 99, 0},
                                       &PylonSoundengine::modThreadEntry, this);
    modThreadStarted_ = true;
}

void PylonSoundengine::stopThreads() {
    std::lock_guard<std::mutex> lock(lifecycleMutex_);
    // Raised before the read is cancelled, so the woken engine thread finds it set and leaves its
    // loop instead of running another period.
    stopping_.store(true);
    windows_.cancelReads();
    if (engineThreadStarted_) {
        pthread_join(engineThread_, nullptr);
        engineThreadStarted_ = false;
    }
    // The engine thread no longer hands off, so the modulation thread's wait ends for good.
    modulation_.stop();
    if (modThreadStarted_) {
        pthread_join(modThread_, nullptr);
        modThreadStarted_ = false;
    }
    if (flashWorker_.joinable()) {
        // The worker sleeps on this semaphore; with stopping_ already set it wakes and returns
        // without programming. A run already under way is waited out by the join.
        flashGo_.release();
        flashWorker_.join();
    }
}

void* PylonSoundengine::engineThreadEntry(void* self) {
    platform::nameThisThread("soundengine-dsp-sfifo");
    auto* engine = static_cast<PylonSoundengine*>(self);
    while (engine->waitAndRunPeriod()) {
    }
    return nullptr;
}

void* PylonSoundengine::modThreadEntry(void* self) {
    platform::nameThisThread("modmap-delay-dsp-sfifo");
    auto* engine = static_cast<PylonSoundengine*>(self);
    while (engine->runOneModulationBlock()) {
    }
    return nullptr;
}

bool PylonSoundengine::waitAndRunPeriod() {
    std::uint32_t counter = static_cast<std::uint32_t>(panelState_.periodCount_);
    if (!windows_.waitPeriod(counter) && stopping_.load()) return false;
    if (stopping_.load()) return false;
    runOnePeriod(counter);
    return true;
}

void PylonSoundengine::runOnePeriod(std::uint32_t counter) {
    // Comes before the resync test because a mode switch sets resyncRequest_: the switching period
    // resynchronises, and the new routine renders one period later at the earliest.
    takeRequests();
    const auto previous = static_cast<std::uint32_t>(panelState_.periodCount_);
    const bool resync = resyncRequest_ || DriverWindows::counterBreaks(counter, previous);
    panelState_.periodCount_ = static_cast<std::int32_t>(counter);
    if (!resync) {
        (this->*renderRoutine_)();
        windows_.exchange();
        publishVoiceCounts();
        publishVoiceMeters();
        return;
    }
    windows_.resynchronise(counter);
    panelState_.periodCount_ = static_cast<std::int32_t>(counter);
    resyncRequest_ = false;
    publishVoiceCounts();
}

// One word holds both counts, so a reader can't pair a new A with an old B: 5 and 3 become 0x0305.
// Relaxed order is enough, since no other data depends on it.
void PylonSoundengine::publishVoiceCounts() {
    const auto a = static_cast<std::uint32_t>(voices_.voiceCountA_) & 0xffu;
    const auto b = static_cast<std::uint32_t>(voices_.voiceCountB_) & 0xffu;
    publishedVoiceCounts_.store(a | (b << 8), std::memory_order_relaxed);
}

PylonSoundengine::VoiceCounts PylonSoundengine::publishedVoiceCounts() const {
    const std::uint32_t word = publishedVoiceCounts_.load(std::memory_order_relaxed);
    return {static_cast<int>(word & 0xffu), static_cast<int>((word >> 8) & 0xffu)};
}

std::uint32_t PylonSoundengine::setVoiceMode(VoiceModes mode) {
    requestedMode_.store(static_cast<std::int32_t>(mode));
    return requests_.post({EngineRequest::Kind::Mode, static_cast<std::int32_t>(mode), 0});
}

void PylonSoundengine::setVoiceSplit(int countA, int countB) {
    requests_.post({EngineRequest::Kind::Split, countA, countB});
}

void PylonSoundengine::takeRequests() {
    EngineRequest r;
    bool took = false;
    while (requests_.take(r)) {
        took = true;
        if (r.kind == EngineRequest::Kind::Mode) {
            applyVoiceMode(r.first);
        } else {
            applyVoiceSplit(r.first, r.second);
        }
    }
    // Stored once the waiting requests have been applied; the release pairs with the acquire in
    // modeApplied, so a thread that sees its ticket covered also sees the switched state.
    if (took) appliedRequests_.store(requests_.takenCount(), std::memory_order_release);
    serveRecallRequest();
    panelState_.takePostedTempo();
    takeCvInPoints();
}

// Packs slot and flag into one word: slot 5 with clearing becomes 11, which serveRecallRequest
// splits into 11 / 2 = 5 and 11 & 1 = 1. The upper limit keeps slot * 2 + 1 within a signed 32-bit
// value; slots out of range are dropped silently.
void PylonSoundengine::requestPatchRecall(int slot, bool clearTouched) {
    if (slot < 0 || slot > 0x3fffffff) return;
    recallRequest_.store(slot * 2 + (clearTouched ? 1 : 0), std::memory_order_release);
}

void PylonSoundengine::serveRecallRequest() {
    // The exchange reads and empties the mailbox in one step, so a request posted during the
    // recall stays for the next period.
    const std::int32_t request = recallRequest_.exchange(NO_RECALL, std::memory_order_acq_rel);
    if (request == NO_RECALL) return;
    recallRunning_.store(true, std::memory_order_release);
    if (panelState_.recallSlotToTimbre(request / 2, TIMBRE_BOTH) && (request & 1) != 0) {
        panelState_.clearRecallFlags();
    }
    recallRunning_.store(false, std::memory_order_release);
}

// Switches routine and voice split together. Modes 1 to 4 give timbre A all voices and timbre B
// none; going back to 0 restores the saved pair. Starting from 5 and 3 voices, the path 0, 1, 2, 0
// saves 5/3 once and ends at 5/3. Asking for 0 while in 0 leaves the split alone but still
// resynchronises and calls back.
void PylonSoundengine::applyVoiceMode(int mode) {
    static constexpr RenderRoutine ROUTINES[] = {
        &PylonSoundengine::renderNormal, &PylonSoundengine::renderTuner,
        &PylonSoundengine::renderCvCal, &PylonSoundengine::renderAutoCal,
        &PylonSoundengine::renderTest};
    const int old = voiceMode_;
    VoiceSection& v = voices_;
    // Only the player's split is kept: a switch between service modes keeps the saved one.
    if (mode != 0 && old == 0) {
        v.savedVoiceCountA_ = v.voiceCountA_;
        v.savedVoiceCountB_ = v.voiceCountB_;
    }
    voiceMode_ = mode;
    v.copyMode(mode);
    // The test state's reset silences the outputs; back in normal play they follow their knobs.
    if (old == static_cast<int>(VoiceModes::Test) && mode == 0) {
        apply_steps::applyMainOutput(*this);
        apply_steps::applyHeadphoneOutput(*this);
    }
    if (mode >= 1 && mode <= 4) {
        timbreChangePending_.store(1);
        v.voiceCountA_ = ENGINE_VOICES;
        v.voiceCountB_ = 0;
        v.reassignVoices();
        renderRoutine_ = ROUTINES[mode];
    } else {
        if (old != 0) {
            timbreChangePending_.store(1);
            v.setVoiceCountA(v.savedVoiceCountA_);
            v.reassignVoices();
            timbreChangePending_.store(1);
            v.setVoiceCountB(v.savedVoiceCountB_);
            v.reassignVoices();
        }
        renderRoutine_ = &PylonSoundengine::renderNormal;
    }
    resyncRequest_ = true;
    callbacks_.voiceModeChangeCallback_(static_cast<VoiceModes>(mode));
}

void PylonSoundengine::applyVoiceSplit(int countA, int countB) {
    timbreChangePending_.store(1);
    voices_.setVoiceCountA(countA);
    voices_.reassignVoices();
    timbreChangePending_.store(1);
    voices_.setVoiceCountB(countB);
    voices_.reassignVoices();
}

void PylonSoundengine::setPanelChangeCallback(std::function<void()> callback) {
    panelProcessor_.panelChangeCallback_ = std::move(callback);
}

void PylonSoundengine::onMidiActivity(bool on) {
    if (on) {
        output_.setControlBits(OutputStage::MIDI_ACTIVITY);
    } else {
        output_.clearControlBits(OutputStage::MIDI_ACTIVITY);
    }
}

void PylonSoundengine::flashWorkerLoop() {
    for (;;) {
        flashGo_.acquire();
        if (stopping_.load()) return;
        // The result is stored before Done, so serveFlash, which reads it after seeing Done, gets
        // this run's value.
        flashResult_.store(platform::commands().flashrom(FLASH_IMAGE, FLASH_PROGRAMMER));
        flashState_.store(FlashState::Done);
    }
}

// Moves the update on by one step per call without waiting for the programmer: Armed to Running,
// later Done to Idle. The step from Running to Done is the worker's.
void PylonSoundengine::serveFlash() {
    switch (flashState_.load()) {
        case FlashState::Armed:
            // The cleared panel bit went out last period; the worker may program now.
            flashState_.store(FlashState::Running);
            // Released after Running is stored: the other way round, a quick worker's Done could
            // be overwritten by Running, and the result would never be sent.
            flashGo_.release();
            break;
        case FlashState::Done: {
            channels_.sendUi(EngineUiMessage::panelFirmwareWritten(flashResult_.load()));
            flashState_.store(FlashState::Idle);
            break;
        }
        default:
            break;
    }
}

// Not for the engine thread, which applies the requests itself and would just wait out all 1000
// rounds. Nothing is returned, so a caller that must tell a switch from a timeout asks modeApplied
// again.
void PylonSoundengine::awaitMode(std::uint32_t ticket) const {
    for (int i = 0; i < 1000 && !modeApplied(ticket); ++i)
        platform::sleepFor(std::chrono::milliseconds(1));
}
