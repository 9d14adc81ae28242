// What the engine's parameter-apply pass does to the step sequencer. The engine thread calls
// it; the sequencer runs on the MIDI router thread and takes requests up at its next tick.
#pragma once

#include "contracts/SequencerSettings.h"

// Settings of the current sequence that the parameter pass changes.
enum class SequenceSetting : int {
    LastStep,  // length - 1
    Direction,
    Swing,  // -1..1
    TimeQuantise,
    Scale,
    Root,  // 60..71
    NoteProbUnipolar,
    Count,
};

class SequencerControl {
  public:
    virtual ~SequencerControl() = default;

    virtual SequencerSettings& settings() = 0;
    // Set while the clock input drives the steps at a fixed sixteenth.
    virtual bool divisionLocked() const = 0;
    // Writes the current sequence's division value (0..1) or type (0..3) and marks it
    // modified; each returns the division index 0..23 the sequence now selects.
    virtual int setDivisionValue(float value) = 0;
    virtual int setDivisionType(int type) = 0;
    // Posts a setting of the current sequence; the router writes it into the sequence, marks
    // it modified and, after a length or direction change, recomputes the play positions.
    virtual void setSequenceSetting(SequenceSetting setting, float value) = 0;
    // The transport as last asked for (start, stop or the router's own).
    virtual bool running() const = 0;

    // "SEQ ADV" pressed (steps backward with SHIFT held) and released; the release ends the
    // notes the press started, handed to the router thread without a lock.
    virtual void stepInputPressed(bool backward) = 0;
    virtual void stepInputReleased() = 0;

    // Record state: 0 off, 1 entered with SHIFT held, 2 entered without it.
    virtual int recordState() const = 0;
    virtual void setRecordState(int state) = 0;
    // Takes the copy of the current sequence's steps that a restore brings back.
    virtual void snapshotSteps() = 0;
    // Copies the first-lane notes of the copy back over the current sequence's steps and marks
    // it modified; false when there is no copy.
    virtual bool restoreSnapshot() = 0;
};
