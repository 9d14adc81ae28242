/*
 * Edits the notes of a step lane in place, on plain data. The gate, inversion and tie edits reach
 * their notes through forSelectedNotes, so an inactive slot is skipped even when its bit is set.
 * Sorting works on the whole lane regardless of selection, and the step reset goes by sub-page and
 * timbre filter.
 */
#include "ui/StepNoteEdits.h"

#include <algorithm>

namespace ui {

int turnGates(SeqLane& lane, std::uint8_t selected, int d, int stepCount) {
    bool fineMet = false;
    std::array<SeqNote*, SEQ_SLOT_COUNT> coarse{};
    std::size_t coarseCount = 0;
    const int count = forSelectedNotes(lane, selected, [&](SeqNote& n, int) {
        // Exactly one step belongs to both ranges, so direction decides: from 1.0 a turn down
        // gives 0.99, a turn up gives 2.0.
        const bool fine = n.GateLength < 1.0f || (n.GateLength == 1.0f && d < 0);
        if (fine) {
            // Set even for a tied note, which itself stays put but still holds back the long
            // gates.
            fineMet = true;
            if (!n.IsTie) n.GateLength = std::clamp(n.GateLength + 0.01f * d, 0.01f, 1.0f);
        } else if (!fineMet) {
            // Long gates are only collected here, because a short one may still turn up in a later
            // slot.
            coarse[coarseCount++] = &n;
        }
    });
    if (!fineMet) {
        // At least 1, since std::clamp needs its upper bound not below the lower one.
        const float longest = static_cast<float>(std::max(1, stepCount));
        for (std::size_t i = 0; i < coarseCount; ++i) {
            SeqNote& n = *coarse[i];
            n.GateLength = std::clamp(n.GateLength + static_cast<float>(d), 1.0f, longest);
        }
    }
    return count;
}

bool invertSelection(SeqLane& lane, std::uint8_t selected, bool lowerHighest) {
    int high = -1;
    int low = -1;
    int highPitch = STEP_PITCH_MIN;
    int lowPitch = STEP_PITCH_MAX;
    forSelectedNotes(lane, selected, [&](SeqNote& n, int slot) {
        // The equality test lets a first note lying exactly on the range limit count. Later equals
        // don't replace it, so the lowest slot wins among equal pitches.
        if (n.Pitch > highPitch || (high < 0 && n.Pitch == highPitch)) {
            highPitch = n.Pitch;
            high = slot;
        }
        if (n.Pitch < lowPitch || (low < 0 && n.Pitch == lowPitch)) {
            lowPitch = n.Pitch;
            low = slot;
        }
    });
    if (high < 0 || low < 0 || lane[low].Pitch >= lane[high].Pitch) return false;
    SeqNote& h = lane[static_cast<std::size_t>(high)];
    SeqNote& l = lane[static_cast<std::size_t>(low)];
    bool changed = false;
    // Octave by octave while the moved note is still on its side of the other end.
    if (!lowerHighest) {
        // With 48 and 67 the low note goes 48, 60, 72 and stops above the other. With 90 and 95
        // nothing moves, as 102 exceeds 96.
        while (l.Pitch < h.Pitch && l.Pitch + 12 <= STEP_PITCH_MAX) {
            l.Pitch += 12;
            changed = true;
        }
    } else {
        while (h.Pitch > l.Pitch && h.Pitch - 12 >= STEP_PITCH_MIN) {
            h.Pitch -= 12;
            changed = true;
        }
    }
    return changed;
}

void voiceLead(SeqLane& lane) {
    SeqLane out{};
    std::size_t k = 0;
    std::array<int, SEQ_SLOT_COUNT> active{};
    std::size_t activeCount = 0;
    for (int i = 0; i < SEQ_SLOT_COUNT; ++i)
        if (lane[static_cast<std::size_t>(i)].Active) active[activeCount++] = i;
    // Sorts slot numbers instead of notes, so the lane stays intact as the source until the copy
    // is complete.
    std::stable_sort(active.begin(), active.begin() + static_cast<std::ptrdiff_t>(activeCount),
                     [&](int a, int b) { return lane[a].Pitch < lane[b].Pitch; });
    for (std::size_t i = 0; i < activeCount; ++i) out[k++] = lane[active[i]];
    for (const SeqNote& n : lane)
        if (!n.Active) out[k++] = n;
    lane = out;
}

void toggleTies(SeqLane& lane, std::uint8_t selected) {
    forSelectedNotes(lane, selected, [](SeqNote& n, int) {
        n.IsTie = !n.IsTie;
        // Untying later leaves this length as it is; the former short gate is not restored.
        if (n.IsTie && n.GateLength < 1.0f) n.GateLength = 1.0f;
    });
}

bool initStep(SeqStep& step, int subPage, TimbreFilter filter) {
    switch (subPage) {
        case 0:
        case 1:
            clearLane(step.notes, filter);
            clearLane(step.coinTossNotes, filter);
            step.resetProbabilities();
            return true;
        case 3:
            step.resetProbabilities();
            return true;
        case 6: {
            bool cleared = false;
            // Looks for matching active notes before the clear, as the result depends on what was
            // there beforehand.
            for (SeqNote& n : step.coinTossNotes) {
                if (n.Active && filter.matches(n)) cleared = true;
            }
            clearLane(step.coinTossNotes, filter);
            return cleared;
        }
        default:
            return false;
    }
}

}  // namespace ui
