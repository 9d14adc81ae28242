// The step page's edits of the note slots of one lane of a step: knob turns per field, the
// soft-button edits that need more than one line, and the initialisation of a step.
#pragma once

#include <array>
#include <cstdint>

#include "sequencer/SequenceRecords.h"
#include "sequencer/StepEdits.h"

namespace ui {

using SeqLane = std::array<SeqNote, SEQ_SLOT_COUNT>;

inline constexpr int STEP_PITCH_MIN = 12;
inline constexpr int STEP_PITCH_MAX = 96;

// Calls f(note, slot) for each selected slot whose note is active; returns how many.
template <class F>
int forSelectedNotes(SeqLane& lane, std::uint8_t selected, F f) {
    int count = 0;
    for (int i = 0; i < SEQ_SLOT_COUNT; ++i) {
        SeqNote& n = lane[static_cast<std::size_t>(i)];
        if ((selected & (1u << i)) == 0 || !n.Active) continue;
        f(n, i);
        ++count;
    }
    return count;
}

// A turn of d detents of the gate knob over the selected notes: short gates (below one step,
// or exactly one step turned down) move by 1 % per detent, long gates by a whole step up to
// the sequence's step count, and a mixed selection moves only its short gates. Tied short
// gates stay. Returns the number of selected active notes.
int turnGates(SeqLane& lane, std::uint8_t selected, int d, int stepCount);

// Raises the lowest selected note (or with lowerHighest lowers the highest) by octaves while
// it stays in range and below (above) the other end. False when nothing changed.
bool invertSelection(SeqLane& lane, std::uint8_t selected, bool lowerHighest);

// Active notes in ascending pitch order (slot order among equals) to the first slots, the
// inactive ones after them in their old order.
void voiceLead(SeqLane& lane);

// Flips the tie of each selected note; a note that becomes tied gets at least one step.
void toggleTies(SeqLane& lane, std::uint8_t selected);

// What INIT on the step page clears, by the sub-page shown (0/1 both lanes and the chances,
// 6 the coin-toss lane, 3 the chances only, others nothing). Returns true when the sequence
// counts as changed.
bool initStep(SeqStep& step, int subPage, TimbreFilter filter);

}  // namespace ui
