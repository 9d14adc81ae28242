#include "app/MidiSide.h"

#include <fcntl.h>

#include "elements/PanelProcessor.h"
#include "engine/PylonSoundengine.h"
#include "engine/RtChannels.h"
#include "platform/RtPort.h"

namespace app {
namespace {
// The blink generator the panel restarts on an arpeggiator tick.
constexpr int ARP_BLINK = 1;
}  // namespace

MidiSide::MidiSide(PanelState& panel)
    : router(noteRouter, arpeggiator, *sequencer, panel, scheduler) {}

MidiSide::~MidiSide() {
    stop();
    if (notePort_ >= 0) platform::rtPipeClose(notePort_);
}

void MidiSide::connectEngine(PylonSoundengine& engine) {
    engine.connectMidiSide(MidiSideLinks{arpeggiator, *sequencer, noteRouter, router});
    router.setSharedRates(&engine.tempoState_);
    sequencer->setEngineClock(&engine.engineClock_);
}

void MidiSide::installHooks(PylonSoundengine& engine, PanelProcessor& panelProcessor) {
    router.midiActivityLedCallback_ = [&engine](bool on) { engine.onMidiActivity(on); };
    router.triggerClockOutCallback_ = [&engine] { engine.onClockOut(); };
    arpeggiator.clockTickCallback_ = [&panelProcessor] { panelProcessor.restartBlink(ARP_BLINK); };
    sequencer->setClockTickCallback([&engine] { engine.onSequencerClockTick(); });
    engine.service_.breakMidiLoopback_ = [this] { router.detachDin(); };
    engine.service_.restoreMidiLoopback_ = [this] { router.attachDin(); };
}

void MidiSide::openChannels() {
    router.openControlPipe();
    notePort_ = openRtPipe(NOTE_PORT).fd;
    noteRouter.setNotePort(notePort_);
    router.openSequencerClients();
}

void MidiSide::prepareClocks() {
    arpeggiator.setNoteRouter(&noteRouter);
    arpeggiator.divider().reset(0);
    sequencer->divider().reset(0);
    // The first pass posted the panel's sequence settings, division and tempo before the
    // library was read and before anyone touched a control; the loaded sequences keep their
    // own.
    sequencer->discardPostedSettings();
    router.discardTempoRequest();
    sequencer->resetPlayPosition();
    router.startQueue();
    // Both dividers start afresh at their first tick, on the clock the queue now runs.
    arpeggiator.divider().requestReload(0);
    sequencer->divider().requestReload(0);
}

void MidiSide::start() {
    router.start();
}

void MidiSide::stop() {
    router.stop();
    cutHooks();
}

void MidiSide::cutHooks() {
    router.midiActivityLedCallback_ = [](bool) {};
    router.triggerClockOutCallback_ = [] {};
    arpeggiator.clockTickCallback_ = [] {};
    sequencer->setClockTickCallback([] {});
}

}  // namespace app
