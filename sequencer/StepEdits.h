// Whole-step edits of one sequence: copies, length changes, clearing.
#pragma once

#include "sequencer/SequenceRecords.h"

// Which notes a clear removes: every note, or only those of one timbre.
struct TimbreFilter {
    bool limited = false;
    int timbre = 0;
    bool matches(const SeqNote& note) const { return !limited || note.Timbre == timbre; }
};

// Copies one whole step; indexes outside 0..63 change nothing.
void copyStep(Sequence& seq, int from, int to);
// Copies count steps from `from` over the steps from `to` (at most one sequence's worth, and
// never past the last step); overlapping ranges copy as if the source was taken out first.
// Returns the number of steps written.
int copyStepRange(Sequence& seq, int from, int count, int to);

// Doubles the step count (at most 64); with copyExisting the steps are repeated behind them.
void doubleSteps(Sequence& seq, bool copyExisting);
// Halves the step count, keeping at least one step; with clearCut the steps behind the new end
// lose their notes (filtered) and chances.
void halveSteps(Sequence& seq, bool clearCut, TimbreFilter filter);

// Switches off the notes of one lane that the filter matches.
void clearLane(std::array<SeqNote, SEQ_SLOT_COUNT>& lane, TimbreFilter filter);

// A time offset (24ths of a step) on the grid of a quantise mode: 1..3 multiples of 6, 12, 24;
// 4 on an odd step the next (24) or previous (-24) beat, on an even step the beat itself.
int quantiseOffset(int offset, int mode, int step);
