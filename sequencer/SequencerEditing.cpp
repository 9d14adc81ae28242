// Editing services: manual steps, note toggles, gestures, the piano roll, record undo, lengths
// and the live erase and gesture passes.
#include <algorithm>

#include "sequencer/LiveWords.h"
#include "sequencer/ScaleQuantiser.h"
#include "sequencer/Sequencer.h"

namespace {

constexpr int LIVE_WINDOW = 8;  // ticks before a note sounds in which the live passes act

// Returns the lowest inactive slot, or -1 when the lane is full. Callers must handle the -1 before
// indexing with it.
int firstFree(const std::array<SeqNote, SEQ_SLOT_COUNT>& lane) {
    for (int i = 0; i < SEQ_SLOT_COUNT; ++i)
        if (!lane[i].Active) return i;
    return -1;
}

}  // namespace

// Slides the nine-position window by one place instead of recomputing it: forward adds a position
// at the far end, backward adds one in front. Returns the division in force afterwards, which
// differs only if the move crossed into another sequence.
DivisionChoice Sequencer::stepOnce(int forward) {
    const int before = positions_[0].sequence;
    if (forward != 0) {
        // nextPosition depends on the direction and random marks, so the walk must stand where the
        // last window position left it. The state after the new position is saved beside it below,
        // which keeps walk_ and positions_ in step.
        restoreWalk(walk_[WINDOW - 1]);
        const PlayPosition added = nextPosition(positions_[WINDOW - 1], true);
        for (int i = 0; i + 1 < WINDOW; ++i) {
            positions_[i] = positions_[i + 1];
            walk_[i] = walk_[i + 1];
        }
        positions_[WINDOW - 1] = added;
        walk_[WINDOW - 1] = saveWalk();
    } else {
        restoreWalk(walk_[0]);
        const PlayPosition added = nextPosition(positions_[0], false);
        // Runs from the top down so that each entry is read before it is overwritten; the forward
        // shift runs upwards for the same reason.
        for (int i = WINDOW - 1; i > 0; --i) {
            positions_[i] = positions_[i - 1];
            walk_[i] = walk_[i - 1];
        }
        positions_[0] = added;
        walk_[0] = saveWalk();
    }
    if (pianoRoll_ != nullptr) {
        if (forward != 0) {
            // Rows scroll with the window, so only the one that came into view has to be drawn
            // from its step.
            for (int r = 0; r + 1 < PianoRollModel::ROWS; ++r) pianoRoll_->copyRow(r, r + 1);
            pianoRollRow(PianoRollModel::ROWS - 1);
        } else {
            for (int r = PianoRollModel::ROWS - 1; r > 0; --r) pianoRoll_->copyRow(r, r - 1);
            pianoRollRow(0);
        }
        pianoRoll_->dirty.store(true);
    }
    if (positions_[0].sequence != before) selectDivisionFor(seqAt(positions_[0].sequence));
    return DivisionChoice{clockDivider_.selected(), clockDivider_.type()};
}

void Sequencer::handleStepInput(int back) {
    // Carried out by the router's next update, playing or stopped, so only that thread moves
    // the play window and writes the scheduler.
    settings_.stepInputForward.store(back == 0);
    // Raised after the direction is stored, so a thread that sees the request also sees the
    // direction that belongs to it.
    settings_.stepInputPending.store(true);
}

// One manual step, by record mode: 0 moves and then sounds the step arrived at, 1 moves and starts
// a fresh entry, and the others clear the step being left and then move. The clearing has to come
// before stepOnce, which changes positions_[0].
void Sequencer::stepInputWhileStopped(bool forward) {
    if (settings_.stepInputMode.load() != 0) return;
    switch (settings_.recordMode.load()) {
        case 0: {
            stepOnce(forward ? 1 : 0);
            // Let the step be heard; each preview note also ends after its gate.
            const PlayPosition p = positions_[0];
            // One copy serves both the preview and the notes kept for the release, so an edit from
            // a screen in between cannot make the two differ.
            const SeqStep step = liveCopyOf(seqAt(p.sequence).steps[p.step]);
            for (int k = 0; k < SEQ_SLOT_COUNT; ++k) {
                if (!step.notes[k].Active) continue;
                scheduleTagged(step.notes[k], k, currentTick_, noteTag_);
            }
            keepStepInputNotes(step, noteTag_);
            // The tag advances only after the whole step has used it, so its notes share one tag.
            // It runs 254, 255, 1 and so skips 0, the value an empty table entry holds.
            noteTag_ = noteTag_ == 255 ? 1 : static_cast<std::uint8_t>(noteTag_ + 1);
            break;
        }
        case 1:
            stepNoteRecorded_ = false;
            slotCursor_ = 0;
            stepOnce(forward ? 1 : 0);
            break;
        default: {
            const PlayPosition p = positions_[0];
            Sequence& s = seqAt(p.sequence);
            {
                LiveEdit<std::array<SeqNote, SEQ_SLOT_COUNT>> lane(&s.steps[p.step].notes);
                clearLane(*lane.get(), editFilter());
            }
            markModified(s);
            stepOnce(forward ? 1 : 0);
            break;
        }
    }
}

// Lane 0 is the step's normal notes and any other value its coin-toss notes. Switching a used slot
// off keeps its pitch, gate and velocity, so the next toggle brings the same note back.
// Out-of-range steps and slots are ignored.
void Sequencer::toggleNote(int step, int slot, int lane) {
    if (step < 0 || step >= SEQ_STEP_COUNT || slot < 0 || slot >= SEQ_SLOT_COUNT) return;
    Sequence& s = currentSequence();
    // A screen toggles it (pump thread) while the router plays and records the step.
    LiveEdit<SeqNote> edit(lane == 0 ? &s.steps[step].notes[slot]
                                     : &s.steps[step].coinTossNotes[slot]);
    SeqNote& n = *edit.get();
    if (n.Pitch == 0) {
        // A pitch of 0 marks a slot that was never used.
        n.Pitch = std::clamp(settings_.defaultPitch.load(), 1, SEQ_PITCH_MAX);
        n.GateLength = std::clamp(settings_.defaultGate.load(), SEQ_GATE_MIN, SEQ_GATE_MAX);
        n.Velocity =
            std::clamp(settings_.defaultVelocity.load(), SEQ_VELOCITY_MIN, SEQ_VELOCITY_MAX);
        n.TimeOffset = 0;
        n.Timbre = 0;
        n.IsTie = false;
        n.Active = true;
    } else {
        n.Active = !n.Active;
    }
    markModified(s);
    // Outside recording the snapshot is now older than the step, and undoRecording would overwrite
    // this edit with it.
    if (settings_.recordMode.load() == 0) undoValid_.store(false);
}

// Writes the gesture's pitch into a step as a new note. The caller holds the live edit on the
// step, so this works on the plain reference it is given.
void Sequencer::placePitchGesture(Sequence& s, SeqStep& step) {
    const float g = std::clamp(settings_.gestureValue.load(), 0.0f, 1.0f);
    if (settings_.recordMode.load() == 2 && !stepNoteRecorded_) clearLane(step.notes, editFilter());
    SeqNote n;
    // Maps 0..1 to pitches 12..96 before the scale is applied: 0.5 gives 12 + 42 = 54.
    n.Pitch = quantizeToScale(s, 12 + static_cast<int>(84.0f * g));
    n.GateLength = std::clamp(settings_.defaultGate.load(), SEQ_GATE_MIN, SEQ_GATE_MAX);
    n.Velocity = std::clamp(settings_.defaultVelocity.load(), SEQ_VELOCITY_MIN, SEQ_VELOCITY_MAX);
    n.Active = true;
    const int timbre = settings_.editTimbre.load();
    n.Timbre = timbre == 1 ? 1 : 0;
    // A full lane gives -1, which becomes slot 0, so the gesture then replaces the first note
    // rather than being lost.
    const int first = std::max(0, firstFree(step.notes));
    step.notes[first] = n;
    // Edit timbre 2 means both: the first note has timbre 0 and a copy with timbre 1 follows. The
    // copy is dropped if no slot is free, as it must not overwrite another note.
    if (timbre == 2) {
        const int second = firstFree(step.notes);
        if (second >= 0) {
            n.Timbre = 1;
            step.notes[second] = n;
        }
    }
    markModified(s);
}

// targets is a bit mask: 1 places a pitch, 2 sets velocity, 4 sets gate length. It has no effect
// while the record mode is 0.
void Sequencer::applyGestureValue(int targets) {
    if (settings_.recordMode.load() == 0) return;
    const float g = std::clamp(settings_.gestureValue.load(), 0.0f, 1.0f);
    if (targets & 1) {
        const PlayPosition p = positions_[0];
        Sequence& s = seqAt(p.sequence);
        {
            LiveEdit<SeqStep> step(&s.steps[p.step]);
            placePitchGesture(s, *step.get());
        }
        // Stopped, the position then steps on; the router's next update does it, as only that
        // thread moves the play window.
        if (!playing_) gestureStepPending_.store(true);
    }
    if ((targets & 6) == 0) return;
    const PlayPosition p = positions_[0];
    Sequence& s = seqAt(p.sequence);
    const int timbre = settings_.editTimbre.load();
    bool changed = false;
    {
        LiveEdit<std::array<SeqNote, SEQ_SLOT_COUNT>> lane(&s.steps[p.step].notes);
        for (SeqNote& n : *lane.get()) {
            if (!n.Active || (timbre != 2 && n.Timbre != timbre)) continue;
            // Gives 1..127, never 0: a gesture value of 0.5 becomes 1 + 63 = 64.
            if (targets & 2) n.Velocity = 1 + static_cast<int>(126.0f * g);
            if (targets & 4) n.GateLength = std::max(g, SEQ_GATE_MIN);
            changed = true;
        }
    }
    if (changed) markModified(s);
}

// Redraws one row from the window position with the same index. With a lowest pitch of 36, a note
// of pitch 40 lights cell 4; pitches outside the cells are left out, and a position without a
// valid step leaves the row empty.
void Sequencer::pianoRollRow(int row) {
    pianoRoll_->clearRow(row);
    const PlayPosition p = positions_[row];
    if (p.step < 0 || p.step >= SEQ_STEP_COUNT) return;
    const int count = std::clamp(pianoRoll_->cellCount, 0, PianoRollModel::CELLS);
    for (const SeqNote& n : liveCopyOf(seqAt(p.sequence).steps[p.step].notes)) {
        const int c = n.Pitch - pianoRoll_->lowestPitch;
        if (n.Active && c >= 0 && c < count) pianoRoll_->setCell(row, c, 1);
    }
}

void Sequencer::rebuildPianoRoll() {
    if (pianoRoll_ == nullptr) return;
    for (int r = 0; r < PianoRollModel::ROWS; ++r) pianoRollRow(r);
    // Set once all rows are written, so the flag announces a complete picture.
    pianoRoll_->dirty.store(true);
}

void Sequencer::snapshotSteps() {
    liveCopy(stepSnapshot_, currentSequence().steps);
    undoValid_.store(true);
}

// Puts back only the normal note lanes; the steps' other fields, coin-toss notes included, stay as
// they are now. The snapshot remains valid, so a second call restores the same notes again.
bool Sequencer::undoRecording() {
    if (!undoValid_.load()) return false;
    Sequence& s = currentSequence();
    for (int i = 0; i < SEQ_STEP_COUNT; ++i) liveCopy(s.steps[i].notes, stepSnapshot_[i].notes);
    markModified(s);
    return true;
}

void Sequencer::doubleLength(bool copyExisting) {
    doubleSteps(currentSequence(), copyExisting);
    // The window was walked with the old length, so its positions are marked for a refresh.
    refreshPositions_ = true;
}

void Sequencer::halveLength() {
    halveClearAtEnd_ = false;
    halveSteps(currentSequence(), true, editFilter());
    if (settings_.recordMode.load() == 0) undoValid_.store(false);
}

namespace {

// With now at 100, dues 101 to 108 qualify and 100 and 109 do not. A due of 0 can never qualify,
// which is how the passes below retire a table entry.
bool withinLiveWindow(std::uint32_t due, std::uint32_t now) {
    return due > now && due <= now + LIVE_WINDOW;
}

}  // namespace

// Live erase: removes matching notes from their steps shortly before they would sound. Edit timbre
// 2 switches the timbre filter off, so notes of both timbres go.
void Sequencer::erasePass(bool beatNow) {
    const int timbre = settings_.editTimbre.load();
    const TimbreFilter filter{settings_.timbreFilter.load() && timbre != 2, timbre};
    std::array<std::pair<PlayPosition, int>, SCHEDULED_NOTES> erased{};
    int erasedCount = 0;
    for (ScheduledNote& e : scheduledNotes_) {
        if (e.position.step < 0 || e.position.step >= SEQ_STEP_COUNT) continue;
        Sequence& s = seqAt(e.position.sequence);
        SeqStep& step = s.steps[e.position.step];
        if (withinLiveWindow(e.due, currentTick_) &&
            filter.matches(liveCopyOf(step.notes[e.slot]))) {
            // The step loses its note only if the pending event could still be cancelled;
            // otherwise both stay as they are.
            if (cancelTaggedNote(e.tag)) {
                liveStore(step.notes[e.slot].Active, false);
                liveStore(step.coinTossNotes[e.slot].Active, false);
                markModified(s);
                erased[erasedCount++] = {e.position, e.slot};
                e.due = 0;
            }
        } else if (e.due > currentTick_) {
            // One slot can have several entries in the table. Those due later than the live window
            // are cancelled here once an earlier entry of the same position and slot was erased.
            for (int i = 0; i < erasedCount; ++i) {
                if (erased[i].first == e.position && erased[i].second == e.slot) {
                    if (cancelTaggedNote(e.tag)) e.due = 0;
                    break;
                }
            }
        }
    }
    if (beatNow) {
        // Notes never scheduled (a failed gate draw) go when the position reaches them.
        const PlayPosition p = positions_[0];
        Sequence& s = seqAt(p.sequence);
        SeqStep& step = s.steps[p.step];
        for (int k = 0; k < SEQ_SLOT_COUNT; ++k) {
            const SeqNote n = liveCopyOf(step.notes[k]);
            if (!n.Active || !filter.matches(n)) continue;
            // Any entry for this position and slot counts, even one whose due was set to 0, so
            // only notes absent from the table are erased here.
            const bool scheduled =
                std::any_of(scheduledNotes_.begin(), scheduledNotes_.end(),
                            [&](const ScheduledNote& e) { return e.position == p && e.slot == k; });
            if (scheduled) continue;
            liveStore(step.notes[k].Active, false);
            liveStore(step.coinTossNotes[k].Active, false);
            markModified(s);
        }
    }
    sortScheduled();
}

// Applies a held gesture while playing. Velocity and gate change notes about to sound, while a
// pitch goes into the next step, once per beat. Returns true when it placed a pitch there.
bool Sequencer::gesturePass(bool beatNow) {
    if (beatNow) pitchGestureDone_ = false;
    const int targets = settings_.gestureTargets.load();
    const float g = std::clamp(settings_.gestureValue.load(), 0.0f, 1.0f);
    const int timbre = settings_.editTimbre.load();
    // In record mode 2 the gesture's pitch takes the place of existing notes, so those about to
    // sound are cancelled below instead of being sent again with new values.
    const bool replacePitch = (targets & 1) && settings_.recordMode.load() == 2 &&
                              !stepNoteRecorded_ && !pitchGestureDone_;
    for (ScheduledNote& e : scheduledNotes_) {
        if (e.position.step < 0 || e.position.step >= SEQ_STEP_COUNT) continue;
        if (!withinLiveWindow(e.due, currentTick_)) continue;
        Sequence& s = seqAt(e.position.sequence);
        LiveEdit<SeqNote> edit(&s.steps[e.position.step].notes[e.slot]);
        SeqNote& n = *edit.get();
        if (timbre != 2 && n.Timbre != timbre) continue;
        bool applied = false;
        if (targets & 2) {
            n.Velocity = 1 + static_cast<int>(126.0f * g);
            applied = true;
        }
        if (targets & 4) {
            n.GateLength = std::max(g, SEQ_GATE_MIN);
            applied = true;
        }
        if (applied) markModified(s);
        if (replacePitch) {
            cancelTaggedNote(e.tag);
            e.due = 0;
        } else if (applied && cancelTaggedNote(e.tag)) {
            // Sounds with the new value on this pass, under its own tag.
            scheduleTagged(n, e.slot, e.due, e.tag);
            e.due = 0;
        }
    }
    sortScheduled();
    const int sel = clockDivider_.selected();
    // Signed 64-bit arithmetic keeps a beat already past negative: due 95 at tick 100 gives -5,
    // where unsigned subtraction would give a huge number.
    const long long ahead = static_cast<long long>(clockDivider_.due(sel)) - currentTick_;
    if ((targets & 1) && !pitchGestureDone_ && ahead >= 0 && ahead <= LIVE_WINDOW) {
        // The beat is at most eight ticks away, so the pitch belongs to the step about to start,
        // not to positions_[0].
        const PlayPosition p = positions_[1];
        Sequence& s = seqAt(p.sequence);
        {
            LiveEdit<SeqStep> step(&s.steps[p.step]);
            placePitchGesture(s, *step.get());
        }
        pitchGestureDone_ = true;
        return true;
    }
    return false;
}

void Sequencer::requestPlayPosition(int step, int chainEntry) {
    if (step < 0 || step >= SEQ_STEP_COUNT) return;
    // Step and chain entry share one word so they are always taken together: step 5 in entry 2 is
    // 5 + 512 = 517. A newer request replaces one not yet taken.
    positionRequest_.store(step | (std::clamp(chainEntry, 0, SEQ_CHAIN_LENGTH - 1) << 8));
}

void Sequencer::takeStepPageRequests() {
    // Reading and clearing in one operation means a request is carried out once and one posted
    // meanwhile is not lost.
    const int request = positionRequest_.exchange(-1);
    if (request >= 0) setPlayPosition(request & 0xff, 0, request >> 8, 0);
    if (settings_.stepInputRestart.exchange(false)) {
        // A newly armed step fills from its first slot, and no earlier entry is still held.
        stepNoteRecorded_ = false;
        slotCursor_ = 0;
        heldCount_ = 0;
    }
    // Published after the move above, so the screens see the position that the request led to.
    shownPlayStep_.store(positions_[0].step, std::memory_order_release);
    shownChainEntry_.store(positions_[0].chainIndex, std::memory_order_release);
}
