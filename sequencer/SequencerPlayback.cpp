// Sequencer playback: the play window, chains, transport and the per-tick update.
#include <algorithm>

#include "sequencer/LiveWords.h"
#include "sequencer/Sequencer.h"

namespace {

// Length holds the index of the last step, not a count, so 0 means a one-step sequence. The clamp
// keeps a stored value outside the range from indexing past the steps.
int lastStep(const Sequence& s) {
    return std::clamp(liveLoad(s.Length), 0, SEQ_STEP_COUNT - 1);
}

}  // namespace

// While playing, the chain choice is the one latched at the start edge, so changing chainMode
// takes effect at the next start; while stopped the setting is read directly.
bool Sequencer::chaining() const {
    return playing_ ? chainActive_ : settings_.chainMode.load();
}

// Counts the entries before the first one that names no sequence of the bank. A chain of 2, 5, -1,
// 3 therefore has length 2, and the 3 after the gap is not counted.
int Sequencer::chainCount() {
    const auto& order = bankSettings().ChainOrder;
    int n = 0;
    for (; n < SEQ_CHAIN_LENGTH; ++n) {
        const int entry = liveLoad(order[n]);
        if (entry < 0 || entry >= SEQ_PER_BANK) break;
    }
    return n;
}

// Writes -1 over the first invalid entry and everything behind it, so a valid entry left after a
// gap cannot come back into the chain when the gap is filled later.
void Sequencer::cutChain() {
    auto& order = bankSettings().ChainOrder;
    for (int i = chainCount(); i < SEQ_CHAIN_LENGTH; ++i) liveStore(order[i], -1);
}

// Begins a new random pass. Step 0 is not drawn when there are others: with last = 3 the start is
// 1, 2 or 3.
int Sequencer::randomStart(const Sequence& s) {
    const int last = lastStep(s);
    // A one-step sequence has nothing to draw from: it starts on its only step.
    const int start = last > 0 ? 1 + random_.below(last) : 0;
    // Assigned rather than or-ed in: the used set of the previous pass is dropped and only the
    // start step counts as played.
    usedSteps_ = std::uint64_t{1} << start;
    return start;
}

// Gives the entry step for the sequence's direction. Stepping backward enters a forward or reverse
// sequence at its other end; forward-and-back enters at 0 either way, and random draws a step.
int Sequencer::startStep(const Sequence& s, bool forward) {
    switch (s.Direction) {
        case 1:
            return forward ? lastStep(s) : 0;
        case 3:
            return randomStart(s);
        case 2:
            return 0;
        default:
            return forward ? 0 : lastStep(s);
    }
}

// Chooses what follows a finished sequence: itself, a pending sequence, or the next chain entry.
// The result may carry a code, which handlePositionCode() acts on once that position becomes
// current, because this also runs for look-ahead positions that are not sounding yet.
PlayPosition Sequencer::endOfSequence(PlayPosition p, bool forward) {
    PlayPosition n{0, currentSeq_, 0, 0};
    const Sequence* target = nullptr;
    const int count = chainCount();
    bool chain = chaining();
    // An empty chain falls back to repeating the current sequence. This also keeps the clamp and
    // the random draw below from running with a count of 0.
    if (chain && count == 0) {
        chainActive_ = false;
        chain = false;
    }
    if (!chain) {
        // A pending load is only marked when it names a different, valid sequence. It takes
        // precedence over halving, which then waits for another end.
        const int pendingBank = pendingBank_.load(std::memory_order_relaxed);
        const int pendingSeq = pendingSeq_.load(std::memory_order_relaxed);
        if (loadAtEndPending_ && (pendingBank != currentBank_ || pendingSeq != currentSeq_) &&
            pendingBank >= 0 && pendingBank < SEQ_BANK_COUNT && pendingSeq >= 0 &&
            pendingSeq < SEQ_PER_BANK) {
            n.sequence = pendingSeq;
            n.code = static_cast<int>(PositionCode::LoadPending);
            // The pending sequence may lie in a bank that is not current yet, so its start step
            // has to be taken from this pointer rather than through seqAt().
            target = &banks_[pendingBank].sequences[pendingSeq];
        } else if (halveAtEnd_) {
            n.code = static_cast<int>(PositionCode::Halve);
        } else if (halveClearAtEnd_) {
            n.code = static_cast<int>(PositionCode::HalveAndClear);
        }
    } else {
        int c = std::clamp(p.chainIndex, 0, count - 1);
        bool complete = false;
        int mode = settings_.chainOrderMode.load();
        if (!forward && mode <= 1) mode = 1 - mode;  // a backward step input walks the other way
        switch (mode) {
            case 1:
                // Walks the chain from its last entry to its first; the pass is complete on
                // wrapping below 0.
                if (--c < 0) {
                    c = count - 1;
                    complete = true;
                }
                break;
            case 2:
                // Up and down without repeating the end entries: three entries run 0, 1, 2, 1, 0,
                // 1. The pass is complete on returning to entry 0. A single entry has no way to
                // turn, so each end completes a pass.
                if (count == 1) {
                    c = 0;
                    complete = true;
                } else if (chainUp_) {
                    c = std::min(c + 1, count - 1);
                    if (c == count - 1) chainUp_ = false;
                } else {
                    c = std::max(c - 1, 0);
                    if (c == 0) {
                        chainUp_ = true;
                        complete = true;
                    }
                }
                break;
            case 3: {
                std::array<int, SEQ_CHAIN_LENGTH> candidates{};
                int m = 0;
                for (int i = 0; i < count; ++i)
                    if (!(chainUsed_ & (1u << i))) candidates[m++] = i;
                // Every entry has been played, so the set starts over with all of them as
                // candidates. The entry that just ended can be drawn again straight away.
                if (m == 0) {
                    chainUsed_ = 0;
                    complete = true;
                    for (int i = 0; i < count; ++i) candidates[m++] = i;
                }
                c = candidates[random_.below(m)];
                chainUsed_ = static_cast<std::uint8_t>(chainUsed_ | (1u << c));
                break;
            }
            default:
                if (++c >= count) {
                    c = 0;
                    complete = true;
                }
                break;
        }
        // The position still names a valid chain entry, so look-ahead can continue past the end.
        // Playback stops when this code is handled. Backward steps do not end the chain.
        if (complete && forward && liveLoad(bankSettings().ChainOneShot))
            n.code = static_cast<int>(PositionCode::ChainEnded);
        n.sequence = liveLoad(bankSettings().ChainOrder[c]);
        n.chainIndex = c;
    }
    n.step = startStep(target != nullptr ? *target : seqAt(n.sequence), forward);
    stepUp_ = true;
    return n;
}

// Computes the position after p and, as a side effect, moves the walk state on (stepUp_, chainUp_,
// usedSteps_, chainUsed_). That state must belong to p on entry, which is why the window stores a
// copy beside each position.
PlayPosition Sequencer::nextPosition(PlayPosition p, bool forward) {
    const Sequence& s = seqAt(p.sequence);
    const int last = lastStep(s);
    PlayPosition n = p;
    n.code = 0;
    n.step = std::clamp(p.step, 0, last);
    int direction = s.Direction;
    if (!forward) {
        // Backward: forward and backward trade places; forward-and-back turns its walk.
        if (direction <= 1) direction = 1 - direction;
    }
    switch (direction) {
        case 1:
            if (p.step >= 1) {
                // The min matters when Length was shortened under the position: from step 12 with
                // last = 7 the walk continues at 7 instead of 11.
                n.step = std::min(p.step - 1, last);
                return n;
            }
            return endOfSequence(p, forward);
        case 2:
            if (!forward) {
                // Walk the other way: down while the forward walk goes up, and back.
                if (stepUp_ && p.step >= 1) {
                    n.step = std::min(p.step - 1, last);
                    return n;
                }
                // Neither backward branch changes stepUp_, so a backward step retraces the walk
                // without turning the forward direction.
                if (!stepUp_ && p.step < last) {
                    n.step = p.step + 1;
                    return n;
                }
                return endOfSequence(p, forward);
            }
            // With last = 3 a pass runs 0, 1, 2, 3, 2, 1. The flag turns on reaching the last
            // step, and the way down stops at 1 because the next pass begins on 0, which would
            // otherwise sound twice.
            if (stepUp_) {
                n.step = std::min(p.step + 1, last);
                if (n.step >= last) stepUp_ = false;
                return n;
            }
            if (p.step >= 2) {
                n.step = std::min(p.step - 1, last);
                return n;
            }
            stepUp_ = true;
            return endOfSequence(p, forward);
        case 3: {
            // Draws among the steps not yet played in this pass, so each one sounds once before
            // the sequence ends. Used bits above a shortened last step are not looked at.
            std::array<int, SEQ_STEP_COUNT> candidates{};
            int m = 0;
            for (int i = 0; i <= last; ++i)
                if (!(usedSteps_ & (std::uint64_t{1} << i))) candidates[m++] = i;
            if (m == 0) return endOfSequence(p, forward);
            n.step = candidates[random_.below(m)];
            usedSteps_ |= std::uint64_t{1} << n.step;
            return n;
        }
        default:
            if (p.step < last) {
                n.step = p.step + 1;
                return n;
            }
            return endOfSequence(p, forward);
    }
}

// The division is selected before the swing, since retimeSelected() works on the selected division
// and would otherwise retime the old one.
void Sequencer::selectDivisionFor(const Sequence& s) {
    selectDivision(s);
    if (s.Swing != clockDivider_.swing()) {
        clockDivider_.setSwing(s.Swing);
        clockDivider_.retimeSelected();
    }
    tempoChanged_ = true;
}

void Sequencer::selectDivision(const Sequence& s) {
    clockDivider_.setPosition(s.ClockDiv);
    clockDivider_.setType(static_cast<DivisionType>(std::clamp(s.ClockDivType, 0, 3)));
    const int index = force16th_ ? 16 : clockDivider_.divisionIndex(s.ClockDiv).index;
    if (index != clockDivider_.selected()) {
        // The flag makes the next update() find the beats of the new grid and reschedule. An
        // unchanged index leaves the running grid alone.
        clockDivider_.setSelected(index);
        clockDivider_.setSelectionChanged(true);
    }
    if (engineClock_ != nullptr)
        engineClock_->seqStepsPerQuarter.store(stepsPerQuarter(clockDivider_.selected()));
    // Published for setDivisionValue() and setDivisionType(), which combine the half they are
    // given with the current other half to return an index.
    divisionValue_.store(s.ClockDiv);
    divisionType_.store(std::clamp(s.ClockDivType, 0, 3));
}

// The look-ahead has already moved the walk state to the end of the window. Rebuilding from an
// earlier position needs the state saved with it; otherwise a random walk, for example, would
// treat steps drawn ahead as already played.
void Sequencer::moveToPosition(PlayPosition p) {
    for (int k = 0; k < WINDOW; ++k) {
        if (positions_[k] == p) {
            restoreWalk(walk_[k]);
            break;
        }
    }
    moveTo(p);
}

void Sequencer::restoreWalk(const WalkState& w) {
    stepUp_ = w.stepUp;
    chainUp_ = w.chainUp;
    usedSteps_ = w.usedSteps;
    chainUsed_ = w.chainUsed;
}

// Makes p current and recomputes the positions after it. The walk state must match p on entry, and
// on return it belongs to the last window entry.
void Sequencer::moveTo(PlayPosition p) {
    // Compared before slot 0 is overwritten. The bank is checked too, because the same sequence
    // number in another bank is a different sequence.
    const bool sameSequence = p.sequence == positions_[0].sequence && windowBank_ == currentBank_;
    positions_[0] = p;
    walk_[0] = saveWalk();
    for (int i = 1; i < WINDOW; ++i) {
        positions_[i] = nextPosition(positions_[i - 1], true);
        walk_[i] = saveWalk();
    }
    if (pianoRoll_ != nullptr) rebuildPianoRoll();
    // Moving within the playing sequence keeps its division and timing; any other move takes them
    // from the sequence at p.
    if (!(playing_ && sameSequence)) selectDivisionFor(seqAt(p.sequence));
    windowBank_ = currentBank_;
}

void Sequencer::stepForward() {
    const int before = positions_[0].sequence;
    for (int i = 0; i + 1 < WINDOW; ++i) {
        positions_[i] = positions_[i + 1];
        walk_[i] = walk_[i + 1];
    }
    // After the shift, the last slot's saved state still belongs to the position now in the slot
    // before it, which is the one the new position is computed from.
    restoreWalk(walk_[WINDOW - 1]);
    positions_[WINDOW - 1] = nextPosition(positions_[WINDOW - 2], true);
    walk_[WINDOW - 1] = saveWalk();
    if (pianoRoll_ != nullptr) {
        for (int r = 0; r + 1 < PianoRollModel::ROWS; ++r) pianoRoll_->copyRow(r, r + 1);
        pianoRollRow(PianoRollModel::ROWS - 1);
        pianoRoll_->dirty.store(true);
    }
    if (positions_[0].sequence != before) selectDivisionFor(seqAt(positions_[0].sequence));
}

// Turns a requested step and chain index into a playable position with code 0. A step out of
// range, such as -1, asks for the sequence's own start step, which in random direction also begins
// a new used set.
PlayPosition Sequencer::resolvePosition(int step, int chainIndex) {
    int sequence = currentSeq_;
    int c = 0;
    if (chaining()) {
        if (chainCount() == 0) {
            chainActive_ = false;
        } else {
            c = chainIndex;
            const auto& order = bankSettings().ChainOrder;
            // A count above zero guarantees that entry 0 is valid, so it can stand in for an index
            // that is out of range or names no sequence.
            if (c < 0 || c >= SEQ_CHAIN_LENGTH || liveLoad(order[c]) < 0 ||
                liveLoad(order[c]) >= SEQ_PER_BANK)
                c = 0;
            sequence = liveLoad(order[c]);
        }
    }
    const Sequence& s = seqAt(sequence);
    if (step < 0 || step > lastStep(s)) step = startStep(s, true);
    return PlayPosition{step, sequence, c, 0};
}

// Starts a fresh chain pass with the chosen entry as the only one used. The two unnamed arguments
// are ignored and the result is always 0.
int Sequencer::setPlayPosition(int step, int, int chainIndex, int) {
    const PlayPosition p = resolvePosition(step, chainIndex);
    chainUsed_ = static_cast<std::uint8_t>(1u << p.chainIndex);
    moveTo(p);
    return 0;
}

// Unlike setPlayPosition(), continues the walk when the position is already in the window, taking
// the nearest match. The code is not compared, and since p has code 0, an end marker on the
// matched position is not carried along.
void Sequencer::resumeAt(int step, int chainIndex) {
    const PlayPosition p = resolvePosition(step, chainIndex);
    for (int k = 0; k < WINDOW; ++k) {
        const PlayPosition& w = positions_[k];
        if (w.step == p.step && w.sequence == p.sequence && w.chainIndex == p.chainIndex) {
            restoreWalk(walk_[k]);
            moveTo(p);
            return;
        }
    }
    chainUsed_ = static_cast<std::uint8_t>(1u << p.chainIndex);
    moveTo(p);
}

int Sequencer::resetPlayPosition() {
    int c = 0;
    const int count = chainCount();
    if (chaining() && count > 0) {
        const int mode = settings_.chainOrderMode.load();
        if (mode == 1) {
            c = count - 1;
        } else if (mode == 3) {
            chainUsed_ = 0;
            c = count > 1 ? 1 + random_.below(count - 1) : 0;
        }
    }
    stepUp_ = true;
    chainUp_ = true;
    // Step -1 makes resolvePosition() use the start step of the sequence at chain entry c. Both
    // directions are set upward first because the look-ahead built in this call uses them.
    setPlayPosition(-1, 0, c, 0);
    return 0;
}

int Sequencer::playNextStep() {
    cutChain();
    if (settings_.recordMode.load() != 0 && undoValid_.load()) snapshotSteps();
    if (!playing_) {
        resumeAt(positions_[0].step, positions_[0].chainIndex);
    } else {
        // Copied out because resumeAt() rewrites the window it comes from.
        const PlayPosition next = positions_[1];
        resumeAt(next.step, next.chainIndex);
        removePending();
        playStepNotes(positions_[0], 0);
        playStepNotes(positions_[1], 1);
        // Just after a start the coming beat is marked handled; it must sound the new step.
        if (beforeFirstMidpoint_ && clockDivider_.lastFired() == startTick_) {
            beatHandled_ = false;
            beforeFirstMidpoint_ = false;
        }
        // The next beat then sounds the step just moved to; with started_ still set, update()
        // would step past it.
        started_ = false;
    }
    return 0;
}

// Callers clear playing_ first. playNextStep() below then takes its stopped branch and queues no
// notes, and chaining() follows the setting again.
void Sequencer::stopPlayback() {
    removePending();
    started_ = false;
    chainActive_ = false;
    if (loadAtEndPending_) {
        loadPending();
        playNextStep();
    }
    if (settings_.resetOnStop.load()) {
        resetPlayPosition();
    } else {
        // Without reset, the sequencer rests on the step after the current one, so the next start
        // carries on from there.
        const PlayPosition next = positions_[1];
        resumeAt(next.step, next.chainIndex);
    }
}

// The halving codes may have shortened the sequence, so a step now beyond its end goes to the
// start step. The code is dropped first, or the same action would stay attached to the position.
void Sequencer::resolveAndReschedule() {
    PlayPosition p = positions_[0];
    p.code = 0;
    const Sequence& s = seqAt(p.sequence);
    if (p.step > lastStep(s)) p.step = startStep(s, true);
    moveTo(p);
    rescheduleAll_ = true;
}

void Sequencer::handlePositionCode() {
    PlayPosition& p = positions_[0];
    switch (static_cast<PositionCode>(p.code)) {
        case PositionCode::ChainEnded:
            // Request and state are cleared together, so update() sees no stop edge afterwards and
            // does not run stopPlayback() a second time.
            settings_.playRequest.store(false);
            playing_ = false;
            midiStopCallback_();
            stopPlayback();
            break;
        case PositionCode::LoadPending:
            // A window spanning two ends carries the code twice; only the first one loads.
            if (loadAtEndPending_) {
                const int bankBefore = currentBank_;
                loadPending();
                p.code = 0;
                moveTo(p);
                // Notes already queued ahead were read from the previous bank's window.
                if (currentBank_ != bankBefore) rescheduleAll_ = true;
            }
            p.code = 0;
            break;
        case PositionCode::Halve:
            if (halveAtEnd_) {
                halveAtEnd_ = false;
                halveSteps(currentSequence(), false, TimbreFilter{});
            }
            resolveAndReschedule();
            break;
        case PositionCode::HalveAndClear:
            if (halveClearAtEnd_) halveLength();
            resolveAndReschedule();
            break;
        default:
            break;
    }
}

// Halfway between the coming beat and the one after it: beats due at 480 and 600 give 540. The sum
// is made in 64 bits because two large ticks could overflow an int.
int Sequencer::midpointOfNextBeats() const {
    const int sel = clockDivider_.selected();
    return static_cast<int>(
        (static_cast<long long>(clockDivider_.due(sel)) + clockDivider_.following(sel)) / 2);
}

// Queues the window again after its notes were removed. The second argument of playStepNotes()
// counts beats from the coming one: -1 is the beat just past, 0 the coming beat, 1 the one after.
void Sequencer::rescheduleWindow() {
    if (beforeFirstMidpoint_ || !started_) {
        // The coming beat sounds the current step without stepping.
        playStepNotes(positions_[0], 0);
        playStepNotes(positions_[1], 1);
    } else if (beatHandled_) {
        // Between a beat and its midpoint, position 0 is the step on the beat just past.
        playStepNotes(positions_[0], -1);
        playStepNotes(positions_[1], 0);
    } else {
        // Past the midpoint the coming beat will advance the window, so position 1 belongs to it
        // and position 2 to the beat after.
        playStepNotes(positions_[1], 0);
        playStepNotes(positions_[2], 1);
    }
}

void Sequencer::startTransport(std::uint32_t startTick) {
    clockDivider_.requestReload(static_cast<int>(startTick));
    startTick_ = static_cast<int>(startTick);
    // midpointTick_ still belongs to the old grid. The update() at the end recomputes it and
    // returns before comparing against it.
    skipMidpoint_ = true;
    const bool wasPlaying = playing_;
    settings_.playRequest.store(true);
    removePending();
    resetPlayPosition();
    started_ = false;
    if (wasPlaying) {
        // Already running: the start branch of the update will not schedule the new start.
        currentTick_ = startTick;
        // The divider must reach the new grid before notes are queued, since their places are
        // counted from its coming beat.
        clockDivider_.tick(static_cast<int>(startTick));
        playStepNotes(positions_[0], 0);
        playStepNotes(positions_[1], 1);
    }
    // The reload puts every division on the new grid, so a division just chosen needs no second
    // look.
    clockDivider_.setSelectionChanged(false);
    // Marking the starting beat as handled keeps update() from stepping off the first step before
    // it has sounded.
    beatHandled_ = true;
    started_ = true;
    beforeFirstMidpoint_ = true;
    update(startTick);
}

// Runs one router tick. Posted requests are taken first so that the divider, the beat and the
// scheduling below all see the same settings.
void Sequencer::update(std::uint32_t tick) {
    currentTick_ = tick;
    const int now = static_cast<int>(tick);
    takeStepPageRequests();
    takeDivisionRequests();
    takeSequenceSettings();
    // The acquire on the flag comes before the relaxed read of the pointer, so the pointer belongs
    // to the offer that raised the flag.
    if (pianoRollOffered_.exchange(false, std::memory_order_acquire)) {
        pianoRoll_ = pianoRollOffer_.load(std::memory_order_relaxed);
        rebuildPianoRoll();
    }
    drainReleases();
    if (settings_.transposeReset.exchange(false)) {
        transpose_ = 0;
        rescheduleAll_ = true;
    }

    // 1. A new division: find the beats of the new grid.
    if (clockDivider_.selectionChanged()) {
        clockDivider_.setSelectionChanged(false);
        clockDivider_.tick(now);
        midpointTick_ = midpointOfNextBeats();
        beatHandled_ = clockDivider_.due(clockDivider_.selected()) > midpointTick_;
        rescheduleAll_ = true;
    }

    // 2. Advance the divider.
    const int before = clockDivider_.due(clockDivider_.selected());
    const bool fired = clockDivider_.tick(now) > before;

    // 3. Transport edges.
    const bool request = settings_.playRequest.load();
    if (request != playing_) {
        playing_ = request;
        if (request) {
            // Latched before resumeAt(): playing_ is already true, so chaining() now answers from
            // this flag.
            chainActive_ = settings_.chainMode.load();
            resumeAt(positions_[0].step, positions_[0].chainIndex);
            playStepNotes(positions_[0], 0);
            playStepNotes(positions_[1], 1);
        } else {
            stopPlayback();
            seqStopCallback_();
        }
    }

    // 4. Record start and stop.
    startStopRecording();

    // 5. The beat.
    bool beatNow = false;
    // beatHandled_ stays set until the next midpoint, which limits each beat to one advance even
    // if the grid is retimed around it.
    if (fired && !beatHandled_) {
        if (playing_) {
            // The first beat after a start sounds the current step without advancing, and while
            // recording_ is set the position is not moved here.
            if (started_ && !recording_) stepForward();
            started_ = true;
            // Comes after the step so that the code belongs to the position now current. It may
            // end playback, in which case the stopped branch below runs in this same tick.
            handlePositionCode();
        }
        beatHandled_ = true;
        beatNow = true;
    }

    // 6. The mailbox.
    runCommand();

    // 7. Stopped housekeeping and the beat callback.
    const int gestureApply = gestureApplyRequest_.exchange(0);
    if (!playing_) {
        if (gestureApply != 0) applyGestureValue(gestureApply);
        if (settings_.stepInputPending.exchange(false))
            stepInputWhileStopped(settings_.stepInputForward.load());
        if (gestureStepPending_.exchange(false)) {
            stepNoteRecorded_ = false;
            stepOnce(1);
            slotCursor_ = 0;
        }
        // Nothing needs rescheduling while stopped; the start edge queues its own notes.
        rescheduleAll_ = false;
        if (refreshPositions_) {
            refreshPositions_ = false;
            moveToPosition(positions_[0]);
        }
        const PlayPosition& p = positions_[0];
        if (p.step > lastStep(seqAt(p.sequence))) resetPlayPosition();
    }
    if (fired) clockTickCallback_();

    // 8. Playing: step input, live passes, rescheduling.
    if (playing_) {
        if (settings_.stepInputPending.exchange(false)) {
            removePending();
            // The setting is an exponent: 0 to 3 advance by 1, 2, 4 or 8 steps.
            const int count = 1 << std::clamp(settings_.stepAdvanceSize.load(), 0, 3);
            const bool forward = settings_.stepInputForward.load();
            for (int i = 0; i < count; ++i) stepOnce(forward ? 1 : 0);
            playStepNotes(positions_[0], -1);
            playStepNotes(positions_[1], 0);
        }
        bool pitchWritten = false;
        if (settings_.recordMode.load() != 0) {
            if (settings_.eraseHeld.load()) erasePass(beatNow);
            if (settings_.gestureTargets.load() != 0) pitchWritten = gesturePass(beatNow);
        }
        // Several reasons to reschedule collapse into one pass. Pending notes are removed first,
        // or the window would be queued twice.
        if (rescheduleAll_ || pitchWritten) {
            rescheduleAll_ = false;
            removePending();
            rescheduleWindow();
        }
        // Done after rescheduling, so events queued again just above are covered as well.
        if (cancelTag_ != 0) {
            scheduler_->removeSequencerChannel(cancelTag_);
            cancelTag_ = 0;
        }
        if (refreshPositions_) {
            refreshPositions_ = false;
            moveToPosition(positions_[0]);
            // Set after the check above, so the rescheduling happens on the next update().
            rescheduleAll_ = true;
        }
    }

    // 9. The midpoint between beats: schedule ahead.
    if (skipMidpoint_) {
        skipMidpoint_ = false;
        midpointTick_ = midpointOfNextBeats();
        return;
    }
    // With beats at 480, 600 and 720, the tick at 540 queues the step for 720, since the one for
    // 600 was queued a beat earlier. It then reopens beat handling for 600 and moves the midpoint
    // to 660.
    if (now < midpointTick_) return;
    beforeFirstMidpoint_ = false;
    if (playing_ && started_) {
        // While recording the position does not advance by itself, so the current step is queued
        // again instead of the one two ahead.
        playStepNotes(recording_ ? positions_[0] : positions_[2], 1);
        if (settings_.stepInputMode.load() == 0) {
            stepNoteRecorded_ = false;
            slotCursor_ = 0;
        }
    }
    beatHandled_ = false;
    midpointTick_ = midpointOfNextBeats();
}
