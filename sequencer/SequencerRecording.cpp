// Note and parameter recording into the current sequence.
#include <algorithm>
#include <cmath>

#include "sequencer/LiveWords.h"
#include "sequencer/ScaleQuantiser.h"
#include "sequencer/Sequencer.h"

namespace {

// Input source of a routed note: 0 panel keyboard, 1 DIN, 2 USB, 3 internal; -1 not recorded.
int inputSource(int source) {
    if (source == 0) return 0;
    if (source >= 1 && source <= 16) return 1;
    if (source >= 17 && source <= 32) return 2;
    if (source == 33) return 3;
    return -1;
}

// Every field is forced into its allowed range except the timbre, which goes in as it comes:
// recordNoteOn has already turned away anything but 0 and 1.
SeqNote recordedNote(int pitch, float gate, int velocity, int offset, int timbre) {
    SeqNote n;
    n.Pitch = std::clamp(pitch, SEQ_PITCH_MIN, SEQ_PITCH_MAX);
    n.GateLength = std::clamp(gate, SEQ_GATE_MIN, SEQ_GATE_MAX);
    n.Velocity = std::clamp(velocity, SEQ_VELOCITY_MIN, SEQ_VELOCITY_MAX);
    n.TimeOffset = std::clamp(offset, -SEQ_OFFSET_LIMIT, SEQ_OFFSET_LIMIT);
    n.Timbre = timbre;
    n.IsTie = false;
    n.Active = true;
    return n;
}

// Gives the lowest slot without an active note, or -1 when the lane is full. Callers pass a copy
// of the lane, so one search sees one state.
int firstFree(const std::array<SeqNote, SEQ_SLOT_COUNT>& lane) {
    for (int i = 0; i < SEQ_SLOT_COUNT; ++i)
        if (!lane[i].Active) return i;
    return -1;
}

}  // namespace

// Edit timbre 2 lifts the limit even with the filter switched on, so a clear then takes the notes
// of both timbres.
TimbreFilter Sequencer::editFilter() const {
    const int timbre = settings_.editTimbre.load();
    return TimbreFilter{settings_.timbreFilter.load() && timbre != 2, timbre};
}

// A step of -1 marks an entry as empty. recordNoteOff returns early on such an entry, so releasing
// a key pressed before this call changes neither a gate nor the play position.
void Sequencer::clearRecordingKeys() {
    for (auto& perNote : recordingNotes_)
        for (RecordingNote& e : perNote) e.position.step = -1;
    heldCount_ = 0;
}

// Acts only when the request differs from the current state, so it can be called repeatedly.
// removePending has to run before the playStepNotes calls: run after them, it would also delete
// the events they have just scheduled.
void Sequencer::startStopRecording() {
    const bool request = settings_.recordRequest.load();
    if (request == recording_) return;
    recording_ = request;
    if (!recording_) laneCursor_ = 0;
    removePending();
    if (recording_) {
        resetPlayPosition();
        started_ = false;
        if (playing_) {
            playStepNotes(positions_[0], 0);
            playStepNotes(positions_[0], 1);
        }
    } else if (playing_) {
        // Once started, the beat of positions_[0] has fired, so only the rest of that step is
        // scheduled (beat -1) and positions_[1] takes the due beat. Before the start,
        // positions_[0] itself still waits for the due beat.
        if (started_) {
            playStepNotes(positions_[0], -1);
            playStepNotes(positions_[1], 0);
        } else {
            playStepNotes(positions_[0], 0);
            playStepNotes(positions_[1], 1);
        }
    }
}

// Clears the normal lane only; the coin-toss notes stay. The filter takes the timbre of the
// incoming note, not the edit timbre that editFilter uses.
void Sequencer::clearStepForRecording(SeqStep& step, int timbre) {
    LiveEdit<std::array<SeqNote, SEQ_SLOT_COUNT>> lane(&step.notes);
    clearLane(*lane.get(), TimbreFilter{settings_.timbreFilter.load(), timbre});
}

// Chooses a slot in the step at positions_[index], writes the note there and remembers where it
// went for recordNoteOff. Record mode 1 adds to what the step holds; the other modes replace it,
// clearing the step at the first note and adding the later ones behind it. live is true while the
// sequencer plays.
void Sequencer::placeNote(int index, int note, int velocity, int offset, int timbre, int source,
                          bool live) {
    PlayPosition p = positions_[index];
    if (p.step < 0 || p.step >= SEQ_STEP_COUNT) return;
    Sequence& s = seqAt(p.sequence);
    auto& lane = s.steps[p.step].notes;
    const int mode = settings_.recordMode.load();
    int slot = -1;
    if (mode == 1) {
        slot = firstFree(liveCopyOf(lane));
        if (slot < 0 && offset != 0 && live) {
            // A full step: try the neighbour the note leans toward.
            const int w = index + (offset > 0 ? 1 : -1);
            if (w >= 0 && w < WINDOW) {
                const PlayPosition q = positions_[w];
                const int free = firstFree(liveCopyOf(seqAt(q.sequence).steps[q.step].notes));
                if (free >= 0) {
                    p = q;
                    slot = free;
                    // A step is 24 units long, so the offset is restated against the neighbour to
                    // keep the same moment: +10 on this step becomes -14 on the next one.
                    offset += offset > 0 ? -24 : 24;
                }
            }
        }
        // No room here or next door: notes are overwritten in turn. In this mode slotCursor_ names
        // the next slot to use, while the replacing modes below keep the last used slot in it.
        if (slot < 0) {
            slot = slotCursor_;
            slotCursor_ = (slotCursor_ + 1) % SEQ_SLOT_COUNT;
        }
    } else {
        const bool filter = settings_.timbreFilter.load();
        // The first note since the flag was reset empties the step. With the timbre filter on,
        // notes of the other timbre survive and may still fill the lane; slot 0 is then
        // overwritten.
        if (!stepNoteRecorded_) {
            clearStepForRecording(s.steps[p.step], timbre);
            slot = firstFree(liveCopyOf(lane));
            if (slot < 0) slot = 0;
        } else if (!filter) {
            slot = (slotCursor_ + 1) % SEQ_SLOT_COUNT;
        } else {
            // With the filter on, a free slot comes first, then a slot holding the other timbre,
            // and only then the one after the last used, so notes of the same timbre are kept
            // longest.
            slot = firstFree(liveCopyOf(lane));
            if (slot < 0) {
                for (int i = 0; i < SEQ_SLOT_COUNT && slot < 0; ++i)
                    if (liveLoad(lane[i].Timbre) != timbre) slot = i;
            }
            if (slot < 0) slot = (slotCursor_ + 1) % SEQ_SLOT_COUNT;
        }
        slotCursor_ = slot;
    }
    // p may have moved to a neighbour in another sequence, so the sequence is looked up again; s
    // would mark the wrong one as modified.
    Sequence& target = seqAt(p.sequence);
    liveCopy(target.steps[p.step].notes[slot],
             recordedNote(note, settings_.defaultGate.load(), velocity, offset, timbre));
    liveStore(target.modified, true);
    stepNoteRecorded_ = true;
    const int input = inputSource(source);
    if (input < 0) return;
    RecordingNote& entry = recordingNotes_[note][input];
    // A start of -1 tells recordNoteOff that there is no time to measure. Notes placed while
    // stopped are counted in heldCount_ instead.
    entry.start = live ? static_cast<std::int64_t>(currentTick_) : -1;
    entry.position = p;
    entry.slot = slot;
    if (!live) ++heldCount_;
}

// Step input modes 1 and 2 write straight into the chosen step, whether playing or not. Mode 0
// records at the play position and needs a record mode other than 0.
void Sequencer::recordNoteOn(int note, int velocity, int source, int timbre) {
    if (note < 0 || note > SEQ_PITCH_MAX || (timbre != 0 && timbre != 1)) return;
    const int inputMode = settings_.stepInputMode.load();
    const int step = settings_.recordStep.load();
    if (inputMode == 1 || inputMode == 2) {
        if (step < 0 || step >= SEQ_STEP_COUNT) return;
        Sequence& s = currentSequence();
        auto& lane =
            settings_.recordLane.load() ? s.steps[step].coinTossNotes : s.steps[step].notes;
        const SeqNote n = recordedNote(note, settings_.defaultGate.load(), velocity, 0, timbre);
        // Mode 1 builds up a chord: the first note clears the lane by the edit filter, later ones
        // fill slot after slot and wrap round to overwrite.
        if (inputMode == 1) {
            if (!stepNoteRecorded_) {
                LiveEdit<std::array<SeqNote, SEQ_SLOT_COUNT>> cleared(&lane);
                clearLane(*cleared.get(), editFilter());
                stepNoteRecorded_ = true;
            }
            liveCopy(lane[slotCursor_], n);
            slotCursor_ = (slotCursor_ + 1) % SEQ_SLOT_COUNT;
        } else {
            const std::uint8_t mask = settings_.slotMask.load();
            for (int i = 0; i < SEQ_SLOT_COUNT; ++i)
                if (mask & (1u << i)) liveCopy(lane[i], n);
            // Mode 2 takes a single note, copied to each slot whose mask bit is set (mask 5 means
            // slots 0 and 2). Mode 3 matches no branch here, so further notes are ignored until
            // the mode is set again.
            settings_.stepInputMode.store(3);
            stepNoteRecorded_ = false;
        }
        liveStore(s.modified, true);
        return;
    }
    if (inputMode != 0 || settings_.recordMode.load() == 0) return;

    const bool quantise = settings_.quantisePitch.load();
    if (!playing_) {
        const int pitch = quantise ? quantizeToScale(currentSequence(), note) : note;
        placeNote(0, pitch, velocity, 0, timbre, source, false);
        return;
    }
    // The note is not stored, but the flag is set, so a following note on this step does not clear
    // it in placeNote.
    if (inputSource(source) < 0) {
        stepNoteRecorded_ = true;
        return;
    }
    const int sel = clockDivider_.selected();
    const long long due = clockDivider_.due(sel);
    const long long last = clockDivider_.lastFired();
    // The distance between the two beats is scaled to 24 units; the minimum of 1 prevents a
    // division by zero. With beats at 96 and 108, a note at tick 99 gets 3 * 24 / 12 = 6, and one
    // at 105, counted from the coming beat, gets -6.
    const long long span = std::max(1LL, due - last);
    int index = 0;
    long long o = 0;
    if (beatHandled_) {
        o = (static_cast<long long>(currentTick_) - last) * 24 / span;
    } else {
        // A note played just before a beat belongs to that beat's step.
        o = (static_cast<long long>(currentTick_) - due) * 24 / span;
        index = started_ ? 1 : 0;
    }
    int offset = static_cast<int>(std::clamp(o, -48LL, 48LL));
    offset = quantiseOffset(offset, settings_.recordTimeQuantise.load(), positions_[index].step);
    // Quantising can push a note a whole step away. It then moves to that step: 24 at index 0
    // becomes 0 at index 1. At the edge of the window the index stays and recordedNote limits the
    // offset.
    if (offset >= 24 && index + 1 < WINDOW) {
        ++index;
        offset -= 24;
    } else if (offset <= -24 && index > 0) {
        --index;
        offset += 24;
    }
    // The scale is read after the shift, because neighbouring positions can belong to different
    // sequences.
    const Sequence& s = seqAt(positions_[index].sequence);
    const int pitch = quantise ? quantizeToScale(s, note) : note;
    placeNote(index, pitch, velocity, offset, timbre, source, true);
}

// While playing, a release sets the length of the recorded note. While stopped, it counts down the
// held keys and moves on one step when the last is released, so a chord lands on a single step.
void Sequencer::recordNoteOff(int note, int source) {
    const int input = inputSource(source);
    if (note < 0 || note > SEQ_PITCH_MAX || input < 0) return;
    RecordingNote& entry = recordingNotes_[note][input];
    if (entry.position.step < 0) return;
    if (playing_) {
        if (settings_.gateRecord.load() && settings_.recordMode.load() != 0 && entry.start >= 0) {
            Sequence& s = seqAt(entry.position.sequence);
            const double held =
                static_cast<double>(static_cast<long long>(currentTick_) - entry.start) / period();
            float gate = 0.0f;
            // Lengths above one step are rounded to whole steps and capped by Length; shorter ones
            // stay fractional. At 12 ticks a step, 30 ticks give 2.5 and so 3 steps, while 9 ticks
            // give 0.75.
            if (held > 1.0) {
                gate = static_cast<float>(std::min<double>(std::round(held), liveLoad(s.Length)));
            } else {
                gate = static_cast<float>(held);
            }
            liveStore(s.steps[entry.position.step].notes[entry.slot].GateLength,
                      std::clamp(gate, SEQ_GATE_MIN, SEQ_GATE_MAX));
            liveStore(s.modified, true);
        }
    } else if (stepNoteRecorded_ && settings_.stepInputMode.load() == 0) {
        if (--heldCount_ <= 0) {
            heldCount_ = 0;
            stepNoteRecorded_ = false;
            stepOnce(1);
            slotCursor_ = 0;
        }
    }
    // The entry is emptied even when no length was written, so a repeated note-off finds nothing
    // to do.
    entry.position.step = -1;
}

// Looks for the lane that already carries the parameter, then for an unused one (-1), and at last
// takes over lanes in turn through laneCursor_. The caller checks the step index.
void Sequencer::writeRecordedParameter(Sequence& s, int step, int parameter, int value) {
    // The parameter-recording screen reads and clears the lanes from the user interface.
    int lane = -1;
    for (int i = 0; i < SEQ_PARAM_LANE_COUNT && lane < 0; ++i)
        if (liveLoad(s.ParamRecordLane[i]) == parameter) lane = i;
    if (lane < 0) {
        for (int i = 0; i < SEQ_PARAM_LANE_COUNT && lane < 0; ++i)
            if (liveLoad(s.ParamRecordLane[i]) == -1) lane = i;
        if (lane < 0) {
            lane = laneCursor_;
            laneCursor_ = (laneCursor_ + 1) % SEQ_PARAM_LANE_COUNT;
        }
        // The old values go first; left in place, they would be played as values of the new
        // parameter. playStepNotes skips negative values.
        for (SeqStep& st : s.steps) liveStore(st.ParamRecord[lane], -1);
        liveStore(s.ParamRecordLane[lane], parameter);
    }
    liveStore(s.steps[step].ParamRecord[lane], std::clamp(value, 0, 127));
    liveStore(s.modified, true);
}

void Sequencer::recordParameter(int parameter, int value) {
    if (parameter < 0 || parameter > 127) return;
    // Step input writes to the chosen step without needing parameter recording to be armed.
    if (settings_.stepInputMode.load() == 1) {
        const int step = settings_.recordStep.load();
        if (step >= 0 && step < SEQ_STEP_COUNT)
            writeRecordedParameter(currentSequence(), step, parameter, value);
        return;
    }
    if (!settings_.paramRecordArmed.load()) return;
    const PlayPosition p = playing_ ? positions_[1] : positions_[0];
    Sequence& s = seqAt(p.sequence);
    // With erase held, moving a control wipes its parameter from the whole sequence and frees the
    // lane. This works in record mode 0 too.
    if (settings_.eraseHeld.load()) {
        for (int i = 0; i < SEQ_PARAM_LANE_COUNT; ++i) {
            if (liveLoad(s.ParamRecordLane[i]) != parameter) continue;
            for (SeqStep& st : s.steps) liveStore(st.ParamRecord[i], -1);
            liveStore(s.ParamRecordLane[i], -1);
            liveStore(s.modified, true);
        }
        return;
    }
    if (settings_.recordMode.load() != 0 && p.step >= 0 && p.step < SEQ_STEP_COUNT)
        writeRecordedParameter(s, p.step, parameter, value);
}
