// The engine of EngineTest with the real arpeggiator, sequencer and note router connected, the
// test thread playing the MIDI router's part; and the datagrams the pass sends, as bytes.
#pragma once

#include <array>
#include <memory>
#include <vector>

#include "midi/Arpeggiator.h"
#include "midi/MidiScheduler.h"
#include "midi/NoteRouter.h"
#include "sequencer/Sequencer.h"
#include "tests/engine/EngineFixture.h"

namespace midiside {

using Bytes = std::vector<std::uint8_t>;

// A user-interface setting datagram: id and value little-endian, kind 0.
inline Bytes ui(std::uint32_t id, std::uint32_t value) {
    return {static_cast<std::uint8_t>(id),
            static_cast<std::uint8_t>(id >> 8),
            static_cast<std::uint8_t>(id >> 16),
            static_cast<std::uint8_t>(id >> 24),
            static_cast<std::uint8_t>(value),
            static_cast<std::uint8_t>(value >> 8),
            static_cast<std::uint8_t>(value >> 16),
            static_cast<std::uint8_t>(value >> 24),
            0};
}

// A router datagram: value little-endian, code, three spare zero bytes.
inline Bytes router(std::uint8_t code, std::uint32_t value) {
    return {static_cast<std::uint8_t>(value),
            static_cast<std::uint8_t>(value >> 8),
            static_cast<std::uint8_t>(value >> 16),
            static_cast<std::uint8_t>(value >> 24),
            code,
            0,
            0,
            0};
}

// What the MIDI router was asked for.
struct RecordingMidiRouter : MidiRouterControl {
    void requestTempo(float bpm) override { tempos.push_back(bpm); }
    void requestPanic() override { ++panics; }
    bool followsPanelTempo() const override { return true; }
    std::vector<float> tempos;
    int panics = 0;
};

}  // namespace midiside

class MidiSideEngineTest : public EngineTest {
  protected:
    void SetUp() override {
        EngineTest::SetUp();
        engine_->connectMidiSide(MidiSideLinks{arp_, *seq_, noteRouter_, midiRouter_});
        seq_->setEngineClock(&engine_->engineClock_);
        // The flags the bring-up leaves raised go in a first pass.
        engine_->applyChangedParameters();
        routerTick();
        drain(uiPipe_);
        drain(routerPipe_);
        drain(panelPipe_);
    }

    static std::vector<midiside::Bytes> drain(int pipe) {
        std::vector<midiside::Bytes> out;
        std::array<std::uint8_t, 64> buffer{};
        for (;;) {
            const ssize_t n = platform::rtPipeRead(pipe, buffer.data(), buffer.size());
            if (n <= 0) break;
            out.emplace_back(buffer.begin(), buffer.begin() + n);
        }
        return out;
    }

    // One pass; the datagrams it sent to the user interface and the router.
    struct Sent {
        std::vector<midiside::Bytes> ui;
        std::vector<midiside::Bytes> router;
    };
    Sent pass() {
        engine_->applyChangedParameters();
        return {drain(uiPipe_), drain(routerPipe_)};
    }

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
