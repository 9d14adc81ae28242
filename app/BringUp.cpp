#include "app/BringUp.h"

#include <memory>

#include "contracts/TuningData.h"
#include "dsp/LookupTables.h"
#include "elements/PanelProcessor.h"
#include "elements/PanelState.h"
#include "engine/PylonSoundengine.h"
#include "engine/RtChannels.h"
#include "midi/ChordManager.h"
#include "platform/SimBoard.h"

namespace app {
namespace {

// Everything the bring-up builds, in construction order; destroyed in reverse.
struct System {
    // On the host the simulated board stands in for the platform driver, one period a
    // millisecond.
    platform::SimBoard board{platform::Pacing::FreeRunning};
    SharedRates rates;
    TuningData tuning;
    TuningOffsets tuningOffsets{};
    ChordManager chords;
    PanelState panelState;
    PanelProcessor panelProcessor{&panelState, &rates};
    PylonSoundengine engine{
        EngineNeighbours{panelState, panelProcessor, rates, chords, tuning, tuningOffsets}};
};

std::unique_ptr<System>& theSystem() {
    static std::unique_ptr<System> system;
    return system;
}

}  // namespace

void bringUp(bool /*useTimerIrq*/) {
    // First step: the lookup tables, before any thread that reads them exists.
    buildLookupTables();
    auto& system = theSystem();
    system = std::make_unique<System>();
    System& s = *system;
    s.chords.loadKeyMaps();
    s.board.start();
    buildDefaultTuningTable(s.tuning);
    s.engine.openHardware();
    s.panelProcessor.attach(createXddpSocket);
    s.engine.reassignVoices();
    s.engine.applyChangedParameters();
    s.engine.startThreads();
}

void shutDown() {
    auto& system = theSystem();
    if (!system) return;
    system->engine.stopThreads();
    system->board.stop();
    system.reset();
}

}  // namespace app
