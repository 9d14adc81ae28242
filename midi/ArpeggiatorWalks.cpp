// The arpeggiator's order walks: arrival order, pitch pattern and random, with their octaves.
#include <algorithm>

#include "midi/Arpeggiator.h"

namespace {
// Octaves stacked on a high key are folded back into the MIDI range: 120 + 36 = 156 drops through
// 144 and 132 to 120. Distinct key and octave pairs can therefore land on the same note, which
// pickRandom has to allow for.
int lowered(int note) {
    while (note > 127) note -= 12;
    return note;
}
}  // namespace

// Advances the walk by one step and copies the result into c; false leaves c unfilled. The walk is
// changed in place, so each call uses up a step.
bool Arpeggiator::choose(Walk& w, Choice& c) {
    // The walks below need at least one held key: pickRandom takes a remainder by count_.
    if (count_ == 0) return false;
    // A walk whose current key was let go has no reliable links to follow, so the ordered and
    // pattern walks begin again from their first key.
    const bool starting = w.key < 0 || !keys_[w.key].held;
    switch (static_cast<ArpOrder>(settings_.order.load(std::memory_order_relaxed))) {
        case ArpOrder::Ordered:
            if (starting) {
                w = Walk{};
                w.key = firstArrival_;
            } else {
                nextPatternIndex(w);
            }
            break;
        case ArpOrder::Pattern:
            if (starting) {
                w = Walk{};
                const bool down = settings_.patternDirection.load(std::memory_order_relaxed) != 0;
                w.direction = down ? -1 : 1;
                if (settings_.fwBwPivot.load(std::memory_order_relaxed))
                    w.key = middleKey();
                else
                    w.key = down ? lastPitch_ : firstPitch_;
            } else {
                nextInPattern(w);
            }
            break;
        case ArpOrder::Random:
            // Random keeps its used notes and history when the current key was merely released,
            // since it draws from the whole held set and needs no valid position.
            if (starting && w.key < 0) w = Walk{};
            nextRandom(w);
            break;
        default:
            return false;
    }
    c.key = w.key;
    c.octave = w.octave;
    c.timbres = timbresOf(w.key);
    c.velocity = keys_[w.key].velocity;
    return true;
}

// An even count gives the lower of the two middle keys: four keys take one hop to the second
// lowest, five take two hops to the third.
int Arpeggiator::middleKey() const {
    int k = firstPitch_;
    for (int i = 0; i < count_ / 2 + count_ % 2 - 1; ++i) k = keys_[k].nextPitch;
    return k;
}

int Arpeggiator::pitchStep(int key, int direction) const {
    return direction > 0 ? keys_[key].nextPitch : keys_[key].prevPitch;
}

// Octaves run 0 to range, at most 3, and then wrap. Comparing with >= also brings the walk back to
// 0 when range was lowered below the current octave.
void Arpeggiator::advanceOctave(Walk& w, bool passEnded) const {
    const int range = std::min<int>(settings_.range.load(std::memory_order_relaxed), 3);
    if (passEnded) w.octave = w.octave >= range ? 0 : w.octave + 1;
}

// Moves one key on in arrival order; true when a pass ended (the walk wrapped, or turned at the
// first key going forward/backward).
bool Arpeggiator::moveArrival(Walk& w) const {
    // A lone key completes a pass at every step, so it still climbs through the octaves.
    if (count_ == 1) return true;
    if (!settings_.fwBw.load(std::memory_order_relaxed)) {
        const bool end = w.key == lastArrival_;
        w.key = keys_[w.key].nextArrival;
        return end;
    }
    if (w.direction > 0) {
        if (w.key == lastArrival_) {
            w.direction = -1;
            w.key = keys_[w.key].prevArrival;
        } else {
            w.key = keys_[w.key].nextArrival;
        }
        return false;
    }
    // The turn at the first key is reported on the step that leaves it: keys A B C play A B C B A,
    // and the following B is the first note in the next octave.
    if (w.key == firstArrival_) {
        w.direction = 1;
        w.key = keys_[w.key].nextArrival;
        return true;
    }
    w.key = keys_[w.key].prevArrival;
    return false;
}

void Arpeggiator::nextPatternIndex(Walk& w) {
    const int range = std::min<int>(settings_.range.load(std::memory_order_relaxed), 3);
    switch (settings_.octaveMovement.load(std::memory_order_relaxed)) {
        // Each key sounds in all its octaves before the walk moves on: with range 1, A0 A1 B0 B1.
        // The pass result is of no use here.
        case 1:
            if (w.octave < range) {
                ++w.octave;
            } else {
                w.octave = 0;
                moveArrival(w);
            }
            break;
        case 2:
            moveArrival(w);
            w.octave = rnd() % (range + 1);
            break;
        default:
            advanceOctave(w, moveArrival(w));
            break;
    }
}

// One hop along the pitch order in the walk's direction, by the alternate and pivot rules.
int Arpeggiator::hopPitch(Walk& w, bool& passEnded) const {
    const int startDirection =
        settings_.patternDirection.load(std::memory_order_relaxed) != 0 ? -1 : 1;
    // Top and bottom are relative to the starting direction: for a downward pattern top is the
    // lowest key.
    const int top = startDirection > 0 ? lastPitch_ : firstPitch_;
    const int bottom = startDirection > 0 ? firstPitch_ : lastPitch_;
    if (count_ == 1) {
        passEnded = true;
        return w.key;
    }
    if (settings_.fwBwPivot.load(std::memory_order_relaxed)) {
        // Mirrored around the middle key: middle to the far end, then below the middle to the
        // near end, then the middle again.
        const int middle = middleKey();
        const int belowMiddle = pitchStep(middle, -startDirection);
        // Going up over keys 1 to 5 this gives 3 4 5 2 1 and then 3 again. With two keys going up,
        // the middle is also the bottom, so there is no second half and the pass ends at the top.
        if (w.pivotHalf == 0) {
            if (w.key == top) {
                if (middle == bottom) {
                    passEnded = true;
                    return w.key = middle;
                }
                w.pivotHalf = 1;
                return w.key = belowMiddle;
            }
            return w.key = pitchStep(w.key, startDirection);
        }
        if (w.key == bottom) {
            w.pivotHalf = 0;
            passEnded = true;
            return w.key = middle;
        }
        return w.key = pitchStep(w.key, -startDirection);
    }
    const int alternate = settings_.patternAlternate.load(std::memory_order_relaxed);
    const int end = w.direction == startDirection ? top : bottom;
    if (w.key != end) return w.key = pitchStep(w.key, w.direction);
    // Without alternation the step past the end relies on the pitch links forming a ring, which
    // lands the walk on the opposite end.
    if (alternate == 0) {
        passEnded = true;
        return w.key = pitchStep(w.key, w.direction);
    }
    // Bouncing: a pass ends when the walk turns back at its starting end.
    passEnded = end == bottom;
    w.direction = -w.direction;
    // Over keys 1 2 3, value 2 gives 1 2 3 3 2 1 1 2, while other nonzero values give 1 2 3 2 1 2.
    if (alternate == 2) return w.key;  // the end key sounds twice
    return w.key = pitchStep(w.key, w.direction);
}

void Arpeggiator::nextInPattern(Walk& w) {
    const int range = std::min<int>(settings_.range.load(std::memory_order_relaxed), 3);
    const int movement = settings_.octaveMovement.load(std::memory_order_relaxed);
    if (movement == 1 && w.octave < range) {
        ++w.octave;
        return;
    }
    bool passEnded = false;
    const int forward = std::max<int>(1, settings_.leapfrogFw.load(std::memory_order_relaxed));
    const int backward = settings_.leapfrogBw.load(std::memory_order_relaxed);
    if (backward > 0 && w.leg == 1) {
        // The backward leg steps against the walk and never ends a pass.
        for (int i = 0; i < backward; ++i) w.key = pitchStep(w.key, -w.direction);
        w.leg = 0;
    } else {
        // All hops of a leg belong to one step, so the octave advances at most once however far
        // the leg goes.
        for (int i = 0; i < forward; ++i) hopPitch(w, passEnded);
        if (backward > 0) w.leg = 1;
    }
    if (movement == 1)
        w.octave = 0;
    else if (movement == 2)
        w.octave = rnd() % (range + 1);
    else
        advanceOctave(w, passEnded);
}

void Arpeggiator::pickRandom(Walk& w) {
    const int octaves = std::min<int>(settings_.range.load(std::memory_order_relaxed), 3) + 1;
    // Every combination has had its turn, so a new round begins.
    if (w.usedCount >= count_ * octaves) {
        w.used.fill(0);
        w.usedCount = 0;
    }
    int key = firstArrival_;
    for (int i = rnd() % count_; i > 0; --i) key = keys_[key].nextArrival;
    int octave = rnd() % octaves;
    if (!settings_.allowRepeats.load(std::memory_order_relaxed)) {
        bool found = false;
        int k = key;
        // The search starts at the drawn pair and tries that key's other octaves before the next
        // key in arrival order, so the result stays random while unused notes remain.
        for (int ki = 0; ki < count_ && !found; ++ki, k = keys_[k].nextArrival) {
            for (int oi = 0; oi < octaves; ++oi) {
                const int o = (octave + oi) % octaves;
                if (!w.used[lowered(k + 12 * o)]) {
                    key = k;
                    octave = o;
                    found = true;
                    break;
                }
            }
        }
        // Folded or overlapping notes can run out before usedCount reaches the limit above: keys
        // 60 and 72 over two octaves make four pairs but only the notes 60, 72 and 84. The round
        // then restarts with the pair first drawn.
        if (!found) {
            w.used.fill(0);
            w.usedCount = 0;
        }
    }
    const int note = lowered(key + 12 * octave);
    if (!w.used[note]) ++w.usedCount;
    w.used[note] = 1;
    w.key = key;
    w.octave = octave;
}

void Arpeggiator::nextRandom(Walk& w) {
    if (!settings_.fwBw.load(std::memory_order_relaxed)) {
        pickRandom(w);
        return;
    }
    // Forward through new random notes, then back through the same ones, then forward again.
    const int length =
        std::clamp<int>(settings_.fwBwRandomLength.load(std::memory_order_relaxed), 2, HISTORY);
    if (w.historyForward >= 0) {
        pickRandom(w);
        // Key and octave share one number: key 60 in octave 2 is stored as 316, and 316 % 128 and
        // 316 / 128 give them back.
        w.history[w.historyPos] = static_cast<std::int16_t>(w.key + 128 * w.octave);
        w.historyPos = (w.historyPos + 1) % HISTORY;
        if (++w.historyCount >= length - 1) w.historyForward = -1;
        return;
    }
    // historyPos is the next free slot, so the note sounding now lies one behind it and the one to
    // replay two behind. With length 4 the walk plays A B C, back through B A, then new notes D E,
    // and back through D A.
    w.historyPos = (w.historyPos - 1 + HISTORY) % HISTORY;
    const int entry = w.history[(w.historyPos - 1 + HISTORY) % HISTORY];
    w.key = entry % 128;
    w.octave = entry / 128;
    if (--w.historyCount <= 1) w.historyForward = 0;
    // A replayed key that was let go in the meantime starts a fresh walk.
    if (!keys_[w.key].held) pickRandom(w);
}
