// Every long-lived object of the instrument, in construction order, and the options of the
// bring-up that builds them.
#pragma once

#include <pthread.h>

#include <chrono>
#include <cstdint>
#include <functional>

#include "app/HardwareSteps.h"
#include "app/Loaders.h"
#include "app/MidiSide.h"
#include "calibration/Calibrator.h"
#include "calibration/CliListener.h"
#include "calibration/PotCalibration.h"
#include "calibration/V9Tuner.h"
#include "contracts/SharedRates.h"
#include "contracts/TuningData.h"
#include "elements/PanelProcessor.h"
#include "elements/PanelState.h"
#include "engine/PylonSoundengine.h"
#include "midi/ChordManager.h"
#include "platform/SimBoard.h"
#include "storage/PatchManager.h"
#include "storage/UserSettingsManager.h"
#include "ui/PylonUiMain.h"

namespace app {

struct BringUpOptions {
    // On the host the simulated board stands in for the platform driver: free running (one
    // period a millisecond) for the program, stepped for tests that release periods.
    platform::Pacing pacing = platform::Pacing::FreeRunning;
    // The power-up's half-second settles; tests and the start-up figure leave them out.
    bool powerUpWaits = true;
    // False: the engine's two real-time threads are not started; a test runs their loop
    // bodies on threads of its own.
    bool engineThreads = true;
    // Tests: sets the simulated board's inputs before any thread reads them (a pedal held at
    // power-up, say).
    std::function<void(platform::SimBoard&)> prepareBoard{};
    // The program installs the initial patch the firmware ships on a root without one; tests
    // keep their roots as they laid them out.
    bool installInitialPatch = false;
};

// Built in this order, destroyed in reverse; every thread is stopped before (shutDown).
struct System {
    explicit System(const BringUpOptions& options) : options(options), board(options.pacing) {}

    const BringUpOptions options;
    platform::SimBoard board;
    SharedRates rates;
    TuningData tuning;
    TuningOffsets tuningOffsets{};
    ChordManager chords;
    PanelState panelState;
    PanelProcessor panelProcessor{&panelState, &rates};
    PylonSoundengine engine{
        EngineNeighbours{panelState, panelProcessor, rates, chords, tuning, tuningOffsets}};
    // The automatic calibration and the CV passes; destroyed before the engine, it waits for
    // a calibrator thread still running.
    calibration::Calibrator calibrator{&engine, calibration::panelCalibration(panelState)};
    MidiSide midi{panelState};
    V9Tuner tuner{engine, tuning};
    CliListener cli{engine, panelState, &tuner, &calibrator};
    // The engine thread recalls: the values it reads and writes every period have one writer
    // while it runs.
    storage::PatchManager patches{panelState, [this](int slot, bool clearTouched) {
                                      engine.requestPatchRecall(slot, clearTouched);
                                  }};
    // The settings file selects the sequence of the last run; the router thread is not
    // running yet when init loads it.
    storage::UserSettingsManager settings{panelState, patches, [this](int bank, int seq) {
                                              midi.sequencer->selectSequence(bank, seq, false);
                                          }};
    Loaders loaders;
    ui::PylonUiMain ui{uiNeighbours()};
    pthread_t bootStatusThread{};
    pthread_t pumpThread{};
    bool pumpStarted = false;
    // When every thread had started, and the board's period counter then: the run log's base.
    std::chrono::steady_clock::time_point runningSince{};
    std::uint32_t periodsAtStart = 0;

  private:
    ui::UiNeighbours uiNeighbours() {
        ui::UiNeighbours n;
        n.engine = &engine;
        n.panelState = &panelState;
        n.localizer = panelState.localizer_;
        n.settings = &settings;
        n.patches = &patches;
        n.sequencer = midi.sequencer.get();
        n.router = &midi.router;
        n.calibrator = &calibrator;
        n.tuner = &tuner;
        n.saveSelection = [this] {
            settings.saveSelection(patches.currentBank_, patches.currentPatch_,
                                   midi.sequencer->currentBank(), midi.sequencer->currentSeq());
        };
        // The router thread writes these words; the pump reads each once per update.
        n.autoClockSource = [this] { return midi.router.autoClockSource(); };
        n.perStepMode = [this] { return midi.router.perStepActive(); };
        // Read once, a second after init, for the pedal polarity check.
        n.sustainLevel = [this] { return engine.sustainInputLevel(); };
        n.dividerIndices = [this](int which) {
            const ClockDivider& d =
                which == 0 ? midi.arpeggiator.divider() : midi.sequencer->divider();
            return ui::UiDividerIndices{d.selected(), d.requested()};
        };
        return n;
    }
};

}  // namespace app
