// The MIDI side of the instrument: scheduler, arpeggiator, sequencer, note and MIDI routers,
// wired to the engine through the four bring-up hooks.
#pragma once

#include <memory>

#include "midi/Arpeggiator.h"
#include "midi/MidiRouter.h"
#include "midi/MidiScheduler.h"
#include "midi/NoteRouter.h"
#include "sequencer/Sequencer.h"

class PanelProcessor;
class PanelState;
class PylonSoundengine;

namespace app {

// Built in this order so each constructor finds the objects it keeps references to.
struct MidiSide {
    explicit MidiSide(PanelState& panel);
    // Cuts the hooks into the engine and panel first: they may outlive nothing they reach.
    ~MidiSide();
    MidiSide(const MidiSide&) = delete;
    MidiSide& operator=(const MidiSide&) = delete;

    // Gives the engine the arpeggiator, sequencer and routers, the sequencer the engine's
    // clock record and the router its rate record; before the bring-up's first parameter pass.
    void connectEngine(PylonSoundengine& engine);
    // Points the router's and arpeggiator's hooks at the engine and the panel processor.
    void installHooks(PylonSoundengine& engine, PanelProcessor& panelProcessor);
    // Pipe ends of ports 2 to 4, the sequencer clients and the queue.
    void openChannels();
    // Fresh clock dividers and play position, then the queue's start event.
    void prepareClocks();
    // Starts "midi-router-sother".
    void start();
    // Ends the router thread and cuts every hook; safe to call twice.
    void stop();

    MidiScheduler scheduler;
    Arpeggiator arpeggiator{scheduler};
    std::unique_ptr<Sequencer> sequencer = std::make_unique<Sequencer>(scheduler);
    NoteRouter noteRouter{arpeggiator, *sequencer};
    MidiRouter router;

  private:
    void cutHooks();
    int notePort_ = -1;
};

}  // namespace app
