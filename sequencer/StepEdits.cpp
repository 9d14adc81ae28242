/*
 * Changes the steps of one sequence in place and marks it modified after a copy or length change.
 * Steps are copied whole, while clearing only switches notes off, so their other values stay in
 * the slot. The offset quantiser at the end touches no sequence; recording and playback both use
 * it.
 */
#include "sequencer/StepEdits.h"

#include <algorithm>

#include "sequencer/LiveWords.h"

namespace {

bool validStep(int s) {
    return s >= 0 && s < SEQ_STEP_COUNT;
}

// Length holds the index of the last step, so 15 means 16 steps. The clamp keeps a damaged value
// within 1 to 64 steps.
int stepCount(const Sequence& seq) {
    return std::clamp(liveLoad(seq.Length), 0, SEQ_STEP_COUNT - 1) + 1;
}

}  // namespace

void copyStep(Sequence& seq, int from, int to) {
    if (!validStep(from) || !validStep(to) || from == to) return;
    liveCopy(seq.steps[to], seq.steps[from]);
    liveStore(seq.modified, true);
}

int copyStepRange(Sequence& seq, int from, int count, int to) {
    if (!validStep(from) || !validStep(to) || count < 1) return 0;
    // From step 60, a count of 8 shrinks to 4, as only 60 to 63 exist.
    const int n = std::min({count, stepCount(seq), SEQ_STEP_COUNT - from, SEQ_STEP_COUNT - to});
    if (from == to) return n;
    // memmove order keeps overlapping ranges right without a second buffer of 64 steps.
    if (to > from) {
        for (int i = n - 1; i >= 0; --i) liveCopy(seq.steps[to + i], seq.steps[from + i]);
    } else {
        for (int i = 0; i < n; ++i) liveCopy(seq.steps[to + i], seq.steps[from + i]);
    }
    liveStore(seq.modified, true);
    return n;
}

void doubleSteps(Sequence& seq, bool copyExisting) {
    const int n = stepCount(seq);
    const int doubled = std::min(2 * n, SEQ_STEP_COUNT);
    if (copyExisting) {
        // With 40 steps, only 40 to 63 are filled, from 0 to 23.
        for (int i = n; i < doubled; ++i) liveCopy(seq.steps[i], seq.steps[i - n]);
    }
    liveStore(seq.Length, doubled - 1);
    liveStore(seq.modified, true);
}

void halveSteps(Sequence& seq, bool clearCut, TimbreFilter filter) {
    const int halved = std::max(1, stepCount(seq) / 2);
    liveStore(seq.Length, halved - 1);
    if (clearCut) {
        // Clears up to the last stored step, not just the half cut off.
        for (int i = halved; i < SEQ_STEP_COUNT; ++i) {
            LiveEdit<SeqStep> edit(&seq.steps[i]);
            SeqStep& step = *edit.get();
            clearLane(step.notes, filter);
            clearLane(step.coinTossNotes, filter);
            step.resetProbabilities();
        }
    }
    liveStore(seq.modified, true);
}

void clearLane(std::array<SeqNote, SEQ_SLOT_COUNT>& lane, TimbreFilter filter) {
    for (SeqNote& note : lane) {
        if (filter.matches(note)) note.Active = false;
    }
}

int quantiseOffset(int offset, int mode, int step) {
    switch (mode) {
        case 1:
        case 2:
        case 3: {
            const int m = mode == 1 ? 6 : mode == 2 ? 12 : 24;
            const int magnitude = offset < 0 ? -offset : offset;
            int q = magnitude / m * m;
            // A tie goes toward zero: with a grid of 12, 18 becomes 12 and 19 becomes 24.
            if (magnitude % m > m / 2) q += m;
            return offset < 0 ? -q : q;
        }
        case 4:
            if (step % 2 == 1) return offset > 0 ? 24 : -24;
            return 0;
        default:
            return offset;
    }
}
