// A stand-in for the router's tick loop around one sequencer: dispatches due scheduler events
// into a log and runs the sequencer update for every tick.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "midi/MidiScheduler.h"
#include "platform/Random.h"
#include "sequencer/Sequencer.h"

struct SentEvent {
    std::uint32_t tick;
    MidiEventKind kind;
    int channel;
    int note;
    int velocity;
    int tag;

    bool operator==(const SentEvent&) const = default;
};

class SequencerRig {
  public:
    // The random source is fixed so chance draws repeat from run to run.
    explicit SequencerRig(std::uint8_t seed = 7) {
        platform::scriptRandomBytes({seed, 0x5A, 0x13, 0xC4});
        seq = std::make_unique<Sequencer>(scheduler);
        platform::clearRandomScript();
    }

    // Runs the update of t, then dispatches the events due by t: the router hands out an event
    // in the pass after the one whose tick advance scheduled it, so an update at t can still
    // take back what falls due at t.
    void step(std::uint32_t t) {
        seq->update(t);
        tick = t;
        while (const MidiScheduler::Event* e = scheduler.first()) {
            if (e->due > t) break;
            sent.push_back(
                SentEvent{e->due, e->kind, e->channel(), e->noteNumber(), e->velocity(), e->sub});
            if (e->kind == MidiEventKind::ElementChange)
                sent.back().note = e->elementId(), sent.back().velocity = e->elementValue();
            scheduler.eraseFirst();
        }
    }
    void runTo(std::uint32_t end) {
        while (tick < end) step(tick + 1);
    }
    void start(std::uint32_t at) {
        if (at > 0) runTo(at - 1);
        tick = at;
        seq->startTransport(at);
    }

    // The note-entry mode alone, without the record request: switched on from off it takes the
    // undo copy of the steps, as the record button does.
    void setRecordMode(int mode) {
        if (mode != 0 && seq->recordState() == 0) seq->snapshotSteps();
        seq->settings().recordMode.store(mode);
    }

    // Only note-ons and note-offs, in the order sent.
    std::vector<SentEvent> notes() const {
        std::vector<SentEvent> out;
        for (const SentEvent& e : sent)
            if (e.kind == MidiEventKind::NoteOn || e.kind == MidiEventKind::NoteOff)
                out.push_back(e);
        return out;
    }

    // (tick, note) of every note-on.
    std::vector<std::pair<std::uint32_t, int>> ons() const {
        std::vector<std::pair<std::uint32_t, int>> out;
        for (const SentEvent& e : sent)
            if (e.kind == MidiEventKind::NoteOn) out.emplace_back(e.tick, e.note);
        return out;
    }

    MidiScheduler scheduler;
    std::unique_ptr<Sequencer> seq;
    std::vector<SentEvent> sent;
    std::uint32_t tick = 0;
};

inline SeqNote note(int pitch, float gate = 0.5f, int velocity = 100, int offset = 0,
                    int timbre = 0, bool tie = false) {
    return SeqNote{pitch, gate, velocity, offset, timbre, tie, true};
}
