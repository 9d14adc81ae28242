// What the MIDI router thread and the note router ask of the step sequencer. The sequencer
// implements it; everything here is called on the MIDI router thread only.
#pragma once

#include <cstdint>
#include <functional>

#include "midi/ClockDivider.h"

// The user interface's length edits of the current sequence (router queue kinds 1 to 4).
enum class SequenceLengthEdit : std::uint8_t {
    Halve = 1,          // keep the steps; deferred to the sequence's end while playing
    HalveAndClear = 2,  // also clear ties and held flags pointing past the new end
    Double = 3,         // the new steps keep their contents
    DoubleAndCopy = 4,  // steps 0..n-1 copied onto n..2n-1
};

class SequencerLink {
  public:
    virtual ~SequencerLink() = default;

    // --- Musical time ---
    // Sets the sequencer's current tick and runs one playback pass for it.
    virtual void update(std::uint32_t tick) = 0;
    // The sequencer's clock divider: its beat grid places the internal clock pulses and the
    // transport start.
    virtual const ClockDivider& divider() const = 0;
    virtual bool isPlaying() const = 0;

    // --- Transport (MIDI Start/Continue/Stop, the clock input's run signal) ---
    // Restarts from the first step with the divider reloaded at startTick, then updates once.
    virtual void startTransport(std::uint32_t startTick) = 0;
    // Continue: asks for playback without moving the position.
    virtual void continueTransport() = 0;
    // Asks playback to stop at the next update.
    virtual void stopTransport() = 0;

    // --- Clock ---
    // Per-step clock mode: true forces the division to a sixteenth; false takes the division
    // from the sequence's setting again. Either way the division is marked changed.
    virtual void setForceSixteenth(bool forced) = 0;
    // Every scheduled step also schedules an internal clock pulse at its beat.
    virtual void setStepClockPulse(bool on) = 0;
    // Reads and clears the flag set when the current position's sequence selected its division.
    virtual bool takeTempoChanged() = 0;
    // The current sequence's tempo in BPM.
    virtual float sequenceTempo() const = 0;
    // Writes a tempo into the current sequence and marks it modified.
    virtual void storeTempo(float bpm) = 0;

    // --- Sequence changes ---
    virtual void editLength(SequenceLengthEdit edit) = 0;
    // MIDI program change on the sequence channel: loads (bank, program) at once when stopped,
    // else marks the change pending until the sequence's end.
    virtual void selectSequenceFromMidi(int bank, int program) = 0;

    // --- Recording (every routed note and controller is reported; the sequencer filters) ---
    // timbre 0 A, 1 B; source is the note router's source number.
    virtual void recordNoteOn(int note, int velocity, int source, int timbre) = 0;
    virtual void recordNoteOff(int note, int source) = 0;
    virtual void recordParameter(int parameter, int value) = 0;
    // All notes off: forget which keys are being recorded.
    virtual void clearRecordingKeys() = 0;

    // --- Key transpose and lane hand-over (note router) ---
    // Whether a played key transposes instead of sounding: playing, transpose on, not recording.
    virtual bool keyTransposeActive() const = 0;
    // Transposes by semitones and reschedules the current and next steps.
    virtual void setKeyTranspose(int semitones) = 0;
    // The tag of a note still holding a lane that a new note takes over; the next update
    // removes the pending events with that tag.
    virtual void setCancelTag(std::uint8_t tag) = 0;

    // --- Callbacks the router installs at construction ---
    // sequenceStop: playback took a stop request; midiStop: the sequencer stopped itself at
    // the end of a one-shot chain (send MIDI Stop when enabled).
    virtual void setStopCallbacks(std::function<void()> sequenceStop,
                                  std::function<void()> midiStop) = 0;
};
