// What the engine's parameter-apply pass sets in the note router and asks of the MIDI router.
// The engine thread calls them; each value is written whole and read by the router thread.
#pragma once

// Source kinds of the note router's key-transpose flags.
inline constexpr int KEY_TRANSPOSE_KEYBOARD = 0;
inline constexpr int KEY_TRANSPOSE_ARP = 1;
inline constexpr int KEY_TRANSPOSE_USB = 2;
inline constexpr int KEY_TRANSPOSE_DIN = 3;
inline constexpr int KEY_TRANSPOSE_KINDS = 4;

class NoteRouterControl {
  public:
    virtual ~NoteRouterControl() = default;

    virtual void setPanelTimbre(int timbre) = 0;          // 0 A, 1 B
    virtual void setKeyboardMode(int mode) = 0;           // 0 single, 1 split, 2 layer
    virtual void setSplitPoint(int note) = 0;             // 0..127
    virtual void setKeyTranspose(int kind, bool on) = 0;  // kind: KEY_TRANSPOSE_*
    virtual void setMultiMode(bool on) = 0;
    virtual void setInputChannels(int channelA, int channelB) = 0;  // 0-15, 16 all
};

class MidiRouterControl {
  public:
    virtual ~MidiRouterControl() = default;

    // The router takes the tempo (value first, then its flag) in its own loop.
    virtual void requestTempo(float bpm) = 0;
    virtual void requestPanic() = 0;
    // Whether the panel's tempo knob sets the tempo: while the router runs on its own clock or
    // follows the clock input per step; a followed external clock sets the tempo itself.
    virtual bool followsPanelTempo() const = 0;
};
