#include "app/BringUp.h"

#include <cstdio>
#include <memory>

#include "app/HardwareSteps.h"
#include "app/LeftoverFiles.h"
#include "app/Loaders.h"
#include "app/MidiSide.h"
#include "app/PowerUp.h"

#include "calibration/ServiceRoutings.h"
#include "calibration/TuningFile.h"
#include "contracts/BoardLayout.h"
#include "contracts/TuningData.h"
#include "dsp/LookupTables.h"
#include "elements/PanelProcessor.h"
#include "elements/PanelState.h"
#include "engine/PylonSoundengine.h"
#include "engine/RtChannels.h"
#include "midi/ChordManager.h"
#include "platform/DataRoot.h"
#include "platform/Folders.h"
#include "platform/SimBoard.h"
#include "platform/Threads.h"
#include "storage/InitialPatch.h"
#include "storage/PatchLoader.h"
#include "storage/PatchManager.h"
#include "storage/UserSettingsManager.h"
#include "ui/PylonUiMain.h"
#include "ui/UiDisplay.h"

namespace app {
namespace {

// The sequencer's and chord manager's requests to the UI, and the boot status's counters.
void bindUi(System& s) {
    ui::PylonUiMain& ui = s.ui;
    s.midi.sequencer->setLoadPatchCallback(
        [&ui](int bank, int patch) { ui.onSequencerLoadPatch(bank, patch); });
    // Router thread: the loaded sequence's name is handed over under the text's own lock.
    s.midi.sequencer->setSeqLoadedCallback([&s] {
        Sequencer& sequencer = *s.midi.sequencer;
        // A pasted sequence (an initialised one) keeps the name its screen gave it: the paste
        // announces the load while its command word is still posted.
        if (sequencer.pendingCommand() != static_cast<int>(SeqCommand::SelectAndPaste)) {
            s.ui.sequenceName_.set(sequencer.currentName().c_str());
        }
        s.ui.onSequenceLoaded();
    });
    s.chords.saveCurrentKeyMapCallback_ = [&ui] { ui.onKeyMapChanged(); };
    s.chords.keyAcceptedCallback_ = [&ui] { ui.onChordKeyAccepted(); };
    ui.saveKeyMap_ = [&s] { return s.chords.saveCurrentKeyMap(); };
    ui.bootProgress_.patchLoad = {&s.patches.loadedCount_, &s.patches.loadedCount_};
    const std::atomic<int>* sequences = &s.midi.sequencer->seqManager().loadedCount_;
    ui.bootProgress_.sequenceLoad = {sequences, sequences};
}

// Nothing calls into the UI once it stops.
void unbindUi(System& s) {
    s.midi.sequencer->setLoadPatchCallback([](int, int) {});
    s.midi.sequencer->setSeqLoadedCallback([] {});
    s.chords.saveCurrentKeyMapCallback_ = [] {};
    s.chords.keyAcceptedCallback_ = [] {};
}

// The UI threads are ordinary threads on CPU 0.
pthread_t startUiThread(const char* name, void* (*entry)(void*), ui::PylonUiMain& ui) {
    return platform::startThread({name, SCHED_OTHER, 0, 0, 262144}, entry, &ui);
}

std::unique_ptr<System>& theSystem() {
    static std::unique_ptr<System> system;
    return system;
}

// The data partition (settings, calibration, tuning). The board mounts it before the program
// starts; a fresh host root has it only once something makes it, and its writers expect it.
constexpr const char* DATA_PARTITION = "/mnt/nv_data";

// One line on standard error per stage of the start-up.
void progress(const char* stage) {
    std::fprintf(stderr, "pylon-engine: %s\n", stage);
}

// The initial patch is one of the system's read-only files on the board; the host's root gets
// the shipped one before the loader reads it.
void installInitialPatch() {
    switch (storage::installInitialPatch()) {
        case storage::InitialPatchInstall::AlreadyThere:
            return;
        case storage::InitialPatchInstall::Installed:
            std::fprintf(stderr, "pylon-engine: initial patch installed at %s\n",
                         storage::INITIAL_PATCH_FILE);
            return;
        case storage::InitialPatchInstall::Failed:
            std::fprintf(stderr, "pylon-engine: cannot install the initial patch at %s\n",
                         storage::INITIAL_PATCH_FILE);
            return;
    }
}

// Every slot is filled at start: each says whether its file filled it or the fallback did.
void logLibraries(const System& s) {
    const storage::PatchManager& patches = s.patches;
    const SeqManager& sequences = s.midi.sequencer->seqManager();
    const int patchSlots = patches.loadedCount_.load();
    const int sequenceSlots = sequences.loadedCount_.load();
    std::fprintf(stderr,
                 "pylon-engine: libraries loaded: %d patches (%d from files, %d from %s), %d "
                 "sequences (%d from files, %d from the defaults)\n",
                 patchSlots, patches.loadedFromFiles_, patchSlots - patches.loadedFromFiles_,
                 patches.initialPatchLoaded_ ? "the initial patch" : "the defaults", sequenceSlots,
                 sequences.loadedFromFiles_, sequenceSlots - sequences.loadedFromFiles_);
}

}  // namespace

void bringUp(bool /*useTimerIrq*/) {
    BringUpOptions options;
    options.installInitialPatch = true;
    bringUpSystem(options);
}

System* runningSystem() {
    return theSystem().get();
}

System& bringUpSystem(const BringUpOptions& options) {
    // First step: the lookup tables, before any thread that reads them exists.
    buildLookupTables();
    progress("lookup tables built");
    platform::makeFolders(platform::hostPath(DATA_PARTITION));
    removeLeftoverTemporaries();
    if (options.installInitialPatch) installInitialPatch();
    auto& system = theSystem();
    system = std::make_unique<System>(options);
    System& s = *system;
    if (options.prepareBoard) options.prepareBoard(s.board);
    // The display first: the boot-status thread is then the graphics library's only user.
    ui::initDisplay();
    s.ui.styleManager_.initStyles();
    bindUi(s);
    s.bootStatusThread =
        startUiThread("ui-boot-status-pump-thread", &ui::PylonUiMain::bootStatusThread, s.ui);
    s.loaders.start(s.patches, *s.midi.sequencer);
    s.chords.loadKeyMaps();
    if (options.pacing == platform::Pacing::FreeRunning) s.board.start();
    buildDefaultTuningTable(s.tuning);
    calibration::readTuningFile(s.tuning);  // a missing or damaged file keeps the defaults
    s.engine.openHardware();
    calibration::installServiceRoutings(s.engine);
    // Outputs held off until the trims are written.
    s.engine.windows_.request(board::REQ_RUN_OUTPUTS, 0);
    s.engine.output_.clearControlBits(POWER_ENABLE_BITS);
    s.engine.output_.setControlBits(OutputStage::PANEL_RUNNING);
    s.engine.pushHardwareControl();
    s.panelProcessor.attach(createXddpSocket);
    s.midi.connectEngine(s.engine);
    s.engine.reassignVoices();
    // The first push: every element's current value reaches the engine once. The settings among
    // them are the values as built, no player's change: reported, the UI would store them over
    // the record it loads next and write them back.
    markEveryElementChanged(s.panelState);
    s.engine.channels_.reportSettings_ = false;
    s.engine.applyChangedParameters();
    s.engine.channels_.reportSettings_ = true;
    s.ui.bootProgress_.engine = 0.05f;
    s.engine.output_.clearControlBits(POWER_ENABLE_BITS);
    s.engine.pushHardwareControl();
    prepareOutputs(s.engine);
    configureCodec();
    s.engine.windows_.request(board::REQ_RUN_CODEC, 1);
    progress("powering up the analogue section");
    powerUp(
        [&s](const PowerStage& stage) {
            s.ui.bootProgress_.engine = stage.progress;
            s.engine.output_.clearControlBits(POWER_ENABLE_BITS);
            s.engine.output_.setControlBits(stage.enables);
            s.engine.pushHardwareControl();
        },
        options.powerUpWaits);
    progress("analogue section powered up");
    s.ui.bootProgress_.engine = 0.65f;
    loadCalibration(s.engine);
    s.ui.bootProgress_.engine = 0.9f;
    s.engine.windows_.request(board::REQ_RUN_OUTPUTS, 1);
    seedVoiceGroups(s.engine);
    s.midi.installHooks(s.engine, s.panelProcessor);
    s.ui.bootProgress_.engine = 1.0f;
    s.midi.openChannels();
    s.cli.openSocket();
    s.loaders.join();
    logLibraries(s);
    // The play position is read from the current sequence, which the loader thread fills.
    s.midi.prepareClocks();
    s.ui.endBootStatus();
    pthread_join(s.bootStatusThread, nullptr);
    // The UI installs its callbacks into the engine and panel state: that must be done before
    // the real-time threads that call them exist.
    s.ui.init();
    if (options.engineThreads) s.engine.startThreads();
    s.midi.start();
    s.cli.start();
    s.pumpThread = startUiThread("ui-pump-thread", &ui::PylonUiMain::pumpThread, s.ui);
    s.pumpStarted = true;
    s.runningSince = std::chrono::steady_clock::now();
    s.periodsAtStart = s.board.counter();
    progress("every thread started");
    return s;
}

namespace {

// The run log, beside the start-up's lines on standard error: how long the instrument ran, at
// what period rate, and the notes it played.
void logRun(const System& s) {
    if (!s.pumpStarted) return;
    const double seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - s.runningSince).count();
    const std::uint32_t periods = s.board.counter() - s.periodsAtStart;
    std::fprintf(stderr,
                 "pylon-engine: ran %.1f s, %u periods (%.0f per second), %u notes played\n",
                 seconds, periods, seconds > 0.0 ? periods / seconds : 0.0,
                 s.engine.notesPlayed_.load(std::memory_order_relaxed));
}

}  // namespace

void shutDown() {
    auto& system = theSystem();
    if (!system) return;
    logRun(*system);
    if (system->pumpStarted) {
        system->ui.stopPump();
        pthread_join(system->pumpThread, nullptr);
        system->pumpStarted = false;
    }
    system->cli.stop();
    system->midi.stop();
    unbindUi(*system);
    // The on-demand workers report into the screens and wait on the engine's periods: they end
    // while both are still there. (The panel flash ends with the engine's threads, a firmware
    // update with its screen, before the record it reports into.)
    system->tuner.requestStop();
    system->tuner.join();
    system->calibrator.requestStop();
    system->calibrator.waitForThread();
    system->engine.stopThreads();
    system->board.stop();
    system.reset();
}

}  // namespace app
