// Turning one step into note, parameter-lane and clock events of the MIDI scheduler.
#include <algorithm>

#include "sequencer/LiveWords.h"
#include "sequencer/ScaleQuantiser.h"
#include "sequencer/Sequencer.h"

namespace {

// A random pitch change of a chord moves by whole octaves, rounded away from zero.
int awayToOctave(int d) {
    // Steps of 1 to 12 give 12, and 13 gives 24; the negative side mirrors this.
    if (d > 0) return (d + 11) / 12 * 12;
    if (d < 0) return -((-d + 11) / 12 * 12);
    return 0;
}

// The chances and ranges of one timbre, picked out of a step so that the note loop need not tell A
// from B.
struct TimbreChances {
    float note, gateLength, velocity, gate;
    int noteRange, gateLengthRange, velocityRange;
};

// Any timbre other than 1 reads the A values.
TimbreChances chancesFor(const SeqStep& s, int timbre) {
    if (timbre == 1)
        return {s.NoteProbabilityB,  s.GateLengthProbabilityB, s.VelocityProbabilityB,
                s.GateProbabilityB,  s.NoteProbRangeB,         s.GateLengthProbRangeB,
                s.VelocityProbRangeB};
    return {s.NoteProbabilityA,  s.GateLengthProbabilityA, s.VelocityProbabilityA,
            s.GateProbabilityA,  s.NoteProbRangeA,         s.GateLengthProbRangeA,
            s.VelocityProbRangeA};
}

}  // namespace

// The nominal ticks per step of the selected division. Gate lengths are measured against it, while
// time offsets use the actual distance between beats.
int Sequencer::period() const {
    return DIVISION_PERIODS[clockDivider_.selected()];
}

// A negative beat is the one that fired last, 0 the one now due, and any positive value the one
// after that.
std::uint32_t Sequencer::beatTick(int beat) const {
    const int sel = clockDivider_.selected();
    if (beat < 0) return static_cast<std::uint32_t>(clockDivider_.lastFired());
    if (beat == 0) return static_cast<std::uint32_t>(clockDivider_.due(sel));
    return static_cast<std::uint32_t>(clockDivider_.following(sel));
}

// Draws the chances of one step, stores the resulting notes in the sequence's playedNotes and
// schedules them around the given beat. Beat -1 is for a step that has already begun, of which
// only the remaining part is scheduled. Each call draws anew, so scheduling the same step twice
// can give different notes.
void Sequencer::playStepNotes(PlayPosition p, int beat) {
    if (p.code == static_cast<int>(PositionCode::ChainEnded)) return;
    if (p.step < 0 || p.step >= SEQ_STEP_COUNT) return;
    // A change to a sequence of another bank is ahead: its first step plays from that bank.
    const int pendingBank = pendingBank_.load(std::memory_order_relaxed);
    const bool pending = p.code == static_cast<int>(PositionCode::LoadPending) &&
                         loadAtEndPending_ && pendingBank >= 0 && pendingBank < SEQ_BANK_COUNT;
    Sequence& s = pending ? banks_[pendingBank].sequences[p.sequence] : seqAt(p.sequence);
    // A copy: the screens edit the live step meanwhile.
    const SeqStep step = liveCopyOf(s.steps[p.step]);
    // Swing moves the beats, so the divider is retimed before any beat time is read from it below.
    if (s.Swing != clockDivider_.swing()) {
        clockDivider_.setSwing(s.Swing);
        clockDivider_.retimeSelected();
    }

    const int sel = clockDivider_.selected();
    const long long t = beatTick(beat);
    long long previous = clockDivider_.lastFired();
    long long next = clockDivider_.due(sel);
    // previous and next are the beats on either side of t. Offsets are scaled by these gaps,
    // because swing makes them unequal.
    if (beat == 0) {
        next = clockDivider_.following(sel);
    } else if (beat > 0) {
        previous = clockDivider_.due(sel);
        next = clockDivider_.afterNext(sel);
    }

    // Gate and lane draws.
    const float x = random_.chance();
    const bool gateA = x < step.GateProbabilityA;
    const bool gateB = x < step.GateProbabilityB;
    const bool coinSlots = std::any_of(step.coinTossNotes.begin(), step.coinTossNotes.end(),
                                       [](const SeqNote& n) { return n.Active; });
    bool coinLane = false;
    // When the coin-toss lane has notes, the note chance decides between the two lanes as a whole
    // and no longer changes pitches. It is enough for the draw to fall under the chance of either
    // timbre.
    if (coinSlots) {
        const float y = random_.chance();
        coinLane = y < step.NoteProbabilityA || y < step.NoteProbabilityB;
    }
    const auto& lane = coinLane ? step.coinTossNotes : step.notes;
    const int activeCount = static_cast<int>(
        std::count_if(lane.begin(), lane.end(), [](const SeqNote& n) { return n.Active; }));

    // The notes as they play this time.
    std::array<SeqNote, SEQ_SLOT_COUNT> playedNotes = liveCopyOf(s.playedNotes);
    for (int k = 0; k < SEQ_SLOT_COUNT; ++k) {
        const SeqNote& stored = lane[k];
        SeqNote& played = playedNotes[k];
        played.Active = stored.Active;
        if (!stored.Active) continue;
        const TimbreChances c = chancesFor(step, stored.Timbre);
        int pitch = stored.Pitch;
        // A range of 3 spreads over seven values centred on zero, or over four from zero upward
        // when unipolar. A single note is then fitted to the scale, but notes of a chord move by
        // octaves, which keeps the chord's harmony.
        if (!coinSlots && random_.chance() < c.note) {
            const int range = std::max(0, c.noteRange);
            int d = s.NoteProbUnipolar ? random_.below(range + 1)
                                       : random_.below(2 * range + 1) - range;
            if (activeCount < 2) {
                pitch = quantizeToScale(s, std::clamp(pitch + d, 0, SEQ_PITCH_MAX));
            } else {
                d = awayToOctave(d);
                pitch = std::clamp(pitch + d, 0, SEQ_PITCH_MAX);
            }
        }
        int velocity = stored.Velocity;
        if (random_.chance() < c.velocity) {
            const int range = std::max(0, c.velocityRange);
            velocity += random_.below(2 * range + 1) - range;
        }
        float gate = stored.GateLength;
        if (random_.chance() < c.gateLength) {
            const int range = std::max(0, c.gateLengthRange);
            // The range counts hundredths of a step: 50 allows up to half a step either way.
            gate += static_cast<float>(random_.below(2 * range + 1) - range) / 100.0f;
        }
        played.Pitch = std::clamp(pitch, 0, SEQ_PITCH_MAX);
        // Velocity 0 would be a note-off on the wire.
        played.Velocity = std::clamp(velocity, SEQ_VELOCITY_MIN, SEQ_VELOCITY_MAX);
        played.GateLength = std::clamp(gate, 0.0f, SEQ_GATE_MAX);
        played.TimeOffset = stored.TimeOffset;
        played.Timbre = stored.Timbre;
        played.IsTie = stored.IsTie;
    }
    // Stored before the gates are looked at, so playedNotes changes even when the step stays
    // silent.
    liveCopy(s.playedNotes, playedNotes);

    // With both gates shut, the parameter lanes stay silent as well as the notes.
    if (gateA || gateB) {
        for (int k = 0; k < SEQ_SLOT_COUNT; ++k) {
            const SeqNote& n = playedNotes[k];
            if (n.Active) {
                const int o = quantiseOffset(n.TimeOffset, s.PostTimeQtzMode, p.step);
                long long time = t;
                bool dropped = false;
                if (beat < 0) {
                    // What falls on the fired beat itself is out already (removePending keeps it).
                    dropped = o < 0 || t + o * (next - t) / 24 <= currentTick_;
                    // A positive offset leans on the gap to the next beat, a negative one on the
                    // gap before. With beats 12 ticks apart and t at 108, an offset of 6 gives 111
                    // and -6 gives 105.
                    time = t + o * (next - t) / 24;
                } else if (o > 0) {
                    time = t + o * (next - t) / 24;
                } else {
                    time = t + o * (t - previous) / 24;
                }
                const bool timbreGate = n.Timbre == 0 ? gateA : n.Timbre == 1 ? gateB : false;
                // An early note can fall before the current tick when its step is scheduled late;
                // it is left out rather than played at once.
                if (!dropped && time >= currentTick_ && timbreGate) {
                    const auto due = static_cast<std::uint32_t>(time);
                    scheduleTagged(n, k, due, noteTag_);
                    // Slots from 0 up are overwritten. sortScheduled has left the earliest notes
                    // there, so the oldest records are replaced first.
                    scheduledNotes_[k] = ScheduledNote{noteTag_, due, p, k};
                    // Tags run from 1 to 255 and skip 0, which parameter values carry; otherwise
                    // cancelling a note would remove those values too.
                    noteTag_ = noteTag_ == 255 ? 1 : static_cast<std::uint8_t>(noteTag_ + 1);
                }
            }
            // Lane k needs no active note in slot k, and its value falls on the beat itself,
            // whatever the note's offset.
            const int parameter = liveLoad(s.ParamRecordLane[k]);
            const int value = liveLoad(step.ParamRecord[k]);
            if (parameter >= 0 && value >= 0 && !scheduler_->full()) {
                scheduler_->insert(MidiScheduler::Event::elementChange(
                    SOURCE_SEQUENCER, 0, parameter, std::min(value, 127),
                    static_cast<std::uint32_t>(t)));
            }
        }
    }
    // A beat that has already fired gets no second pulse.
    if (stepClockPulse_ && beat >= 0 && !scheduler_->full()) {
        scheduler_->insert(MidiScheduler::Event::plain(MidiEventKind::ClockPulse, SOURCE_CLOCK,
                                                       static_cast<std::uint32_t>(t)));
    }
    sortScheduled();
}

int Sequencer::playedPitch(const SeqNote& n) const {
    // A transposed note past the top of the range is held there rather than wrapped.
    return std::clamp(n.Pitch + (settings_.transposeOn.load() ? transpose_ : 0), 0, SEQ_PITCH_MAX);
}

void Sequencer::scheduleTagged(const SeqNote& n, int slot, std::uint32_t time, std::uint8_t tag) {
    if ((n.Timbre != 0 && n.Timbre != 1) || slot < 0 || slot >= SEQ_SLOT_COUNT) return;
    // The channel packs slot, timbre and tie into one number: slot 3 of timbre 1 with a tie is 3 +
    // 8 + 16 = 27.
    const int channel = slot + 8 * n.Timbre + (n.IsTie ? 0x10 : 0);
    const float gate = std::clamp(n.GateLength, 0.0f, SEQ_GATE_MAX);
    // A note ends one tick before its full length, so that a repeated pitch is struck anew. At 12
    // ticks and a gate of 1 it lasts 11; a tie adds the tick back and reaches the next beat. Even
    // a gate of 0 gives one tick.
    const int length =
        std::max(1, static_cast<int>(static_cast<float>(period()) * gate) - 1) + (n.IsTie ? 1 : 0);
    const int pitch = playedPitch(n);
    const int velocity = std::clamp(n.Velocity, SEQ_VELOCITY_MIN, SEQ_VELOCITY_MAX);
    // Both events go in or neither does: a note-on without its note-off would keep sounding.
    if (scheduler_->freeCount() < 2) return;
    const auto ch = static_cast<std::uint8_t>(channel);
    scheduler_->insert(MidiScheduler::Event::note(MidiEventKind::NoteOn, SOURCE_SEQUENCER, tag, ch,
                                                  static_cast<std::uint8_t>(pitch),
                                                  static_cast<std::uint8_t>(velocity), time));
    scheduler_->insert(MidiScheduler::Event::note(MidiEventKind::NoteOff, SOURCE_SEQUENCER, tag, ch,
                                                  static_cast<std::uint8_t>(pitch), 0,
                                                  time + static_cast<std::uint32_t>(length)));
}

void Sequencer::removePending() {
    // Events due now go out in this very pass of the router, so they count as sent. A note that
    // has not started loses its note-off too: left behind, that note-off would end a later note
    // of the same slot early. Notes already sounding keep theirs.
    std::array<bool, 256> unstarted{};
    bool laterValues = false;
    scheduler_->forEach([&](const MidiScheduler::Event& e) {
        if (e.source != SOURCE_SEQUENCER || e.due <= currentTick_) return;
        if (e.kind == MidiEventKind::NoteOn) unstarted[e.sub] = true;
        if (e.kind != MidiEventKind::NoteOn && e.kind != MidiEventKind::NoteOff) laterValues = true;
    });
    // Removal waits until the walk is over, so the queue does not change under forEach.
    for (int tag = 1; tag < 256; ++tag)
        if (unstarted[tag]) scheduler_->removeSequencerChannel(tag);
    // Parameter-lane values carry tag 0.
    if (laterValues) scheduler_->removeSequencerChannel(0);
}

// True only if the note had not started. Once just the note-off is left, the note is sounding and
// nothing is removed.
bool Sequencer::cancelTaggedNote(int tag) {
    bool pending = false;
    scheduler_->forEach([&](const MidiScheduler::Event& e) {
        if (e.source == SOURCE_SEQUENCER && e.sub == tag && e.kind != MidiEventKind::NoteOff)
            pending = true;
    });
    if (!pending) return false;
    scheduler_->removeSequencerChannel(tag);
    return true;
}

void Sequencer::sortScheduled() {
    // A stable insertion sort: 24 entries, mostly in order already.
    for (int i = 1; i < SCHEDULED_NOTES; ++i) {
        const ScheduledNote e = scheduledNotes_[i];
        int j = i - 1;
        // The strict comparison leaves notes with equal times in their order.
        while (j >= 0 && scheduledNotes_[j].due > e.due) {
            scheduledNotes_[j + 1] = scheduledNotes_[j];
            --j;
        }
        scheduledNotes_[j + 1] = e;
    }
}
