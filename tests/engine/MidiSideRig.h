// The engine of EngineTest with the real arpeggiator, sequencer and note router connected, the
// test thread playing the MIDI router's part; and the datagrams the pass sends, as bytes.
#pragma once

#include <memory>
#include <vector>

#include "midi/Arpeggiator.h"
#include "midi/MidiScheduler.h"
#include "midi/NoteRouter.h"
#include "sequencer/Sequencer.h"
#include "tests/engine/ApplyPassFixture.h"

namespace midiside {

using applypass::Bytes;
using applypass::router;
using applypass::ui;

// What the MIDI router was asked for.
struct RecordingMidiRouter : MidiRouterControl {
    void requestTempo(float bpm) override { tempos.push_back(bpm); }
    void requestPanic() override { ++panics; }
    bool followsPanelTempo() const override { return true; }
    std::vector<float> tempos;
    int panics = 0;
};

}  // namespace midiside

class MidiSideEngineTest : public ApplyPassTest {
  protected:
    void connect() override {
        engine_->connectMidiSide(MidiSideLinks{arp_, *seq_, noteRouter_, midiRouter_});
        seq_->setEngineClock(&engine_->engineClock_);
    }
    void afterFirstPass() override { routerTick(); }

    // The MIDI router's part: one tick of the sequencer and the arpeggiator.
    void routerTick() {
        ++tick_;
        seq_->update(tick_);
        arp_.setTick(tick_);
        arp_.step();
    }

    std::uint32_t tick_ = 0;
    MidiScheduler scheduler_;
    Arpeggiator arp_{scheduler_};
    std::unique_ptr<Sequencer> seq_ = std::make_unique<Sequencer>(scheduler_);
    NoteRouter noteRouter_{arp_, *seq_};
    midiside::RecordingMidiRouter midiRouter_;
};
