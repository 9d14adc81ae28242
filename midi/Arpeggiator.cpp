/*
 * Turns held keys into note events on the scheduler, in time with a clock divider. The held keys
 * form two circular lists inside one key-indexed array, one in order of arrival and one in order
 * of pitch, and every add or remove must keep both closed. step() first takes over requested
 * settings, then decides each coming division once, ahead of its tick, picking a key from the live
 * walk or from the recorded lock loop. Setters for division leave their values in atomics for
 * step() to collect, and changes to the held keys raise flags that it acts on before choosing.
 */
#include "midi/Arpeggiator.h"

#include <algorithm>
#include <cstdlib>

#include "midi/NoteRouter.h"

Arpeggiator::Arpeggiator(MidiScheduler& scheduler)
    : clockTickCallback_([] {}), random_([] { return std::rand(); }), scheduler_(scheduler) {}

int Arpeggiator::rnd() {
    const int r = random_ ? random_() : 0;
    // Folds negative results so that the remainder taken in step() is never negative.
    return r < 0 ? -r : r;
}

void Arpeggiator::addHeldKey(int key) {
    key &= 0x7F;
    HeldKey& r = keys_[key];
    // A key already in the lists keeps its place; linking it twice would break both rings.
    if (r.held) return;
    r.held = 1;
    const auto k = static_cast<std::uint8_t>(key);
    if (count_ == 0) {
        firstArrival_ = lastArrival_ = firstPitch_ = lastPitch_ = key;
        // A lone key is its own neighbour in both directions, so later inserts need no special
        // case for the ring's ends.
        r.prevArrival = r.nextArrival = r.prevPitch = r.nextPitch = k;
        count_ = 1;
        return;
    }
    r.prevArrival = static_cast<std::uint8_t>(lastArrival_);
    r.nextArrival = static_cast<std::uint8_t>(firstArrival_);
    keys_[lastArrival_].nextArrival = k;
    keys_[firstArrival_].prevArrival = k;
    lastArrival_ = key;

    // After the last key that is not higher; before the first when every key is higher.
    int after = -1;
    int p = firstPitch_;
    // Bounded by the count because the ring has no end. With 60 and 64 held, adding 62 stops with
    // after at 60, and the key is linked between the two.
    for (int i = 0; i < count_; ++i, p = keys_[p].nextPitch)
        if (p <= key) after = p;
    if (after < 0) {
        r.nextPitch = static_cast<std::uint8_t>(firstPitch_);
        r.prevPitch = static_cast<std::uint8_t>(lastPitch_);
        keys_[firstPitch_].prevPitch = k;
        keys_[lastPitch_].nextPitch = k;
        firstPitch_ = key;
    } else {
        const int next = keys_[after].nextPitch;
        r.prevPitch = static_cast<std::uint8_t>(after);
        r.nextPitch = static_cast<std::uint8_t>(next);
        keys_[after].nextPitch = k;
        keys_[next].prevPitch = k;
        // Past the highest key, next is the lowest one, so the links above have already closed the
        // ring.
        if (after == lastPitch_) lastPitch_ = key;
    }
    ++count_;
}

void Arpeggiator::removeHeldKey(int key) {
    key &= 0x7F;
    HeldKey& r = keys_[key];
    if (!r.held) return;
    if (count_ <= 1) {
        count_ = 0;
        firstArrival_ = lastArrival_ = firstPitch_ = lastPitch_ = 0;
    } else {
        keys_[r.prevArrival].nextArrival = r.nextArrival;
        keys_[r.nextArrival].prevArrival = r.prevArrival;
        if (firstArrival_ == key) firstArrival_ = r.nextArrival;
        if (lastArrival_ == key) lastArrival_ = r.prevArrival;
        keys_[r.prevPitch].nextPitch = r.nextPitch;
        keys_[r.nextPitch].prevPitch = r.prevPitch;
        if (firstPitch_ == key) firstPitch_ = r.nextPitch;
        if (lastPitch_ == key) lastPitch_ = r.prevPitch;
        --count_;
    }
    // Cleared only after the neighbours have taken over its links; this also drops the holders,
    // stamp and velocity.
    r = HeldKey{};
    // The walk stood on this key and can't go on from it, so the next decision starts afresh.
    if (walk_.key == key) restartPending_ = true;
}

void Arpeggiator::setOn(int timbre, bool on) {
    on_[timbre & 1].store(on ? 1 : 0, std::memory_order_relaxed);
    // Switching a timbre may leave keys without an active holder; step() sorts that out in
    // rebuildHeld().
    heldChanged_ = true;
}

void Arpeggiator::holdKey(int key, int timbre, int source, int velocity, std::int32_t stamp) {
    HeldKey& r = keys_[key & 0x7F];
    if (timbre == 0) {
        r.heldA = 1;
        r.sourceA = source;
    } else {
        r.heldB = 1;
        r.sourceB = source;
    }
    r.stamp = stamp;
    r.velocity = static_cast<std::uint8_t>(velocity);
    // If the other timbre already holds the key, only the holder, stamp and velocity change, not
    // its place in the lists.
    addHeldKey(key);
}

void Arpeggiator::releaseKey(int key, int source) {
    HeldKey& r = keys_[key & 0x7F];
    // Only the source that last pressed the key for a timbre can release it there; the key leaves
    // the lists once neither timbre holds it.
    if (r.heldA && r.sourceA == source) {
        r.heldA = 0;
        r.sourceA = -1;
    }
    if (r.heldB && r.sourceB == source) {
        r.heldB = 0;
        r.sourceB = -1;
    }
    if (r.held && !r.heldA && !r.heldB) removeHeldKey(key);
}

void Arpeggiator::clearHeldKeys() {
    keys_.fill(HeldKey{});
    count_ = 0;
    firstArrival_ = lastArrival_ = firstPitch_ = lastPitch_ = 0;
    restartPending_ = true;
}

void Arpeggiator::rebuildHeld() {
    heldChanged_ = false;
    std::array<std::pair<std::int32_t, int>, KEYS> kept{};
    int n = 0;
    // Works from a copy, since the array is emptied before the surviving keys are put back.
    std::array<HeldKey, KEYS> saved = keys_;
    for (int k = 0; k < KEYS; ++k) {
        const HeldKey& r = saved[k];
        if (r.held && ((r.heldA && isOn(0)) || (r.heldB && isOn(1)))) kept[n++] = {r.stamp, k};
    }
    // Sorts by stamp, then by key number when stamps are equal, which gives the new arrival order.
    std::sort(kept.begin(), kept.begin() + n);
    keys_.fill(HeldKey{});
    count_ = 0;
    for (int i = 0; i < n; ++i) {
        const int k = kept[i].second;
        keys_[k] = saved[k];
        // addHeldKey() ignores a key marked as held, so the mark is cleared to have it linked
        // again.
        keys_[k].held = 0;
        addHeldKey(k);
    }
    if (walk_.key >= 0 && !keys_[walk_.key].held) restartPending_ = true;
}

void Arpeggiator::resetDivider(std::uint32_t startTick) {
    // Kept so that step() can tell whether the restart tick has already been reached when the
    // divider reports the reload.
    reloadTick_ = startTick;
    divider_.requestReload(static_cast<int>(startTick));
}

void Arpeggiator::restart(std::uint32_t startTick) {
    resetDivider(startTick);
    stopped_ = false;
    transportRestart_ = true;
}

unsigned Arpeggiator::timbresOf(int key) const {
    const HeldKey& r = keys_[key];
    unsigned t = 0;
    if (r.heldA && isOn(0)) t |= 1u;
    if (r.heldB && isOn(1)) t |= 2u;
    // In keyboard mode 1 the split point alone decides, replacing the bits gathered above: 1 for
    // keys below it, 2 from the split point up.
    if (noteRouter_ != nullptr && noteRouter_->keyboardMode_.load(std::memory_order_relaxed) == 1)
        t = key < noteRouter_->splitPoint_.load(std::memory_order_relaxed) ? 1u : 2u;
    return t;
}

int Arpeggiator::setDivisionValue(float value, bool alsoRequested) {
    divisionValue_.store(value);
    return postDivision(alsoRequested);
}

int Arpeggiator::setDivisionType(int type, bool alsoRequested) {
    divisionType_.store(std::clamp(type, 0, 3));
    return postDivision(alsoRequested);
}

int Arpeggiator::postDivision(bool alsoRequested) {
    const int index = ClockDivider::divisionIndexOf(
        divisionValue_.load(), static_cast<DivisionType>(divisionType_.load()));
    divisionAlsoRequested_.store(alsoRequested);
    // Raised last, so a step() that sees the request also sees the values stored before it. The
    // index is returned at once, but the divider changes only at that step.
    divisionRequest_.store(true);
    return index;
}

void Arpeggiator::takeEngineRequests() {
    const float swing = settings_.swing.load(std::memory_order_relaxed);
    if (swing != divider_.swing()) divider_.setSwing(swing);
    // The exchange clears the request as it reads it, so one request is applied once.
    if (divisionRequest_.exchange(false)) {
        const float value = divisionValue_.load();
        divider_.setType(static_cast<DivisionType>(divisionType_.load()));
        divider_.setPosition(value);
        const int index = divider_.divisionIndex(value).index;
        if (index != divider_.selected()) {
            divider_.setSelected(index);
            divider_.setSelectionChanged(true);
        }
        if (divisionAlsoRequested_.load()) divider_.selectDivision(value);
    }
    if (runRestartRequest_.exchange(false)) {
        stopped_ = false;
        restartPending_ = true;
    }
}

void Arpeggiator::step() {
    takeEngineRequests();
    int next = divider_.tick(static_cast<int>(tick_));
    if (divider_.reloaded()) {
        // A restart at a tick already reached sounds at once; a later one waits for its tick.
        divider_.clearReloaded();
        if (reloadTick_ <= tick_) next = static_cast<int>(tick_);
    }
    // Must come before the choice below, so that no key of a switched-off timbre is picked; it may
    // also ask for a restart of the walk.
    if (heldChanged_) rebuildHeld();
    if (transportRestart_) {
        transportRestart_ = false;
        restartPending_ = true;
    }
    // Decides up to DECISION_LEAD ticks early so the events are queued before they are due. Signed
    // 64-bit values keep the subtraction from wrapping when next is near zero.
    if (static_cast<std::int64_t>(tick_) < static_cast<std::int64_t>(next) - DECISION_LEAD) return;
    // Several steps fall inside the lead window with the same next tick; only the first one
    // decides.
    if (next == decidedFor_) return;
    decidedFor_ = next;

    clockTickCallback_();
    if (restartPending_ || settings_.resetHeld.load(std::memory_order_relaxed) != 0) {
        restartPending_ = false;
        walk_ = Walk{};
        // The counter is raised before use, so -1 makes the pattern begin at step 0.
        restCounter_ = -1;
    }

    // The choice advances a copy, which is stored at the end only if this step may move on;
    // otherwise the same position is tried again.
    Walk w = walk_;
    Choice c;
    const bool lockOn = settings_.lockOn.load(std::memory_order_relaxed) != 0;
    const bool chosen = lockOn ? fromLock(w, c) : choose(w, c);

    enum class Kind { Play, Rest, ProbabilityRest } kind = Kind::Rest;
    if (chosen) {
        const int length =
            std::clamp<int>(settings_.restStepLength.load(std::memory_order_relaxed), 1, 64);
        // Advances for each chosen key, even on a rest. The length is limited to 64 because the
        // pattern has one bit per step.
        restCounter_ = (restCounter_ + 1) % length;
        settings_.restStep.store(restCounter_, std::memory_order_relaxed);
        const std::uint64_t pattern = settings_.restSteps.load(std::memory_order_relaxed);
        if ((pattern >> restCounter_) & 1u) {
            const float probability = settings_.gateProbability.load(std::memory_order_relaxed);
            // The draw runs from 0 to 99, so a probability of 100 always plays, 0 never does, and
            // 75 plays on draws 0 to 74.
            kind =
                static_cast<float>(rnd() % 100) < probability ? Kind::Play : Kind::ProbabilityRest;
        }
    }

    const auto due = static_cast<std::uint32_t>(next);
    if (chosen && kind == Kind::Play && c.timbres != 0) {
        int note = c.key + 12 * c.octave;
        while (note > 127) note -= 12;
        // Needs room for both events, so a note-on is never queued without its note-off.
        if (!stopped_ && scheduler_.freeCount() >= 2) {
            const float gate = settings_.gateLength.load(std::memory_order_relaxed);
            const int period = DIVISION_PERIODS[divider_.selected()];
            // The gate is a share of the division, less one tick and at least 4: a period of 24
            // with a gate of 0.5 lasts 11 ticks.
            const int length = std::max(4, static_cast<int>(static_cast<float>(period) * gate) - 1);
            const auto mask = static_cast<std::uint8_t>(c.timbres);
            scheduler_.insert(MidiScheduler::Event::note(MidiEventKind::NoteOn, SOURCE_ARPEGGIATOR,
                                                         0, mask, static_cast<std::uint8_t>(note),
                                                         c.velocity, due));
            scheduler_.insert(MidiScheduler::Event::note(
                MidiEventKind::NoteOff, SOURCE_ARPEGGIATOR, 0, mask,
                static_cast<std::uint8_t>(note), 0, due + static_cast<std::uint32_t>(length)));
        }
        // Records the choice even if no event was queued. While the lock is on nothing is
        // recorded, so the loop keeps repeating the same entries.
        if (!lockOn) {
            lockWrite_ = (lockWrite_ + 1) % LOCK_ENTRIES;
            lock_[lockWrite_] = {static_cast<std::int16_t>(c.key),
                                 static_cast<std::uint8_t>(c.octave),
                                 static_cast<std::uint8_t>(c.timbres), c.velocity};
        }
    }
    // The pulse also goes out on rests and when no key was chosen.
    if (settings_.drivesClockOut.load(std::memory_order_relaxed) && !stopped_ && !scheduler_.full())
        scheduler_.insert(
            MidiScheduler::Event::plain(MidiEventKind::ClockPulse, SOURCE_CLOCK, due));

    // A played step always advances the walk; each kind of rest does so only when its own style is
    // 1.
    const bool moveOn =
        kind == Kind::Play ||
        (kind == Kind::Rest && settings_.restStyle.load(std::memory_order_relaxed) == 1) ||
        (kind == Kind::ProbabilityRest &&
         settings_.probRestStyle.load(std::memory_order_relaxed) == 1);
    if (chosen && moveOn) walk_ = w;
}

bool Arpeggiator::fromLock(Walk& w, Choice& c) const {
    const int length =
        std::clamp<int>(settings_.lockLength.load(std::memory_order_relaxed), 2, LOCK_ENTRIES);
    // The loop is the newest entries up to lockWrite_, wrapping round the ring: with lockWrite_ at
    // 2 and a length of 4 it starts at the ring's last entry and runs on through 0, 1 and 2.
    const int loopStart = (lockWrite_ - length + 1 + LOCK_ENTRIES) % LOCK_ENTRIES;
    if (w.lockPos < 0) w.lockPos = loopStart;
    // Entries with a negative key are skipped; the limit on tries ends the search when the loop
    // holds nothing else, and the caller then plays no note.
    for (int tries = 0; tries < LOCK_ENTRIES; ++tries) {
        const LockEntry& e = lock_[w.lockPos];
        w.lockPos = w.lockPos == lockWrite_ ? loopStart : (w.lockPos + 1) % LOCK_ENTRIES;
        if (e.key < 0) continue;
        c = {e.key, e.octave, e.timbres, e.velocity};
        return true;
    }
    return false;
}
