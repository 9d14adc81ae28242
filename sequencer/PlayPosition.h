// One play position of the sequencer: a step of a sequence of the current bank and its chain entry.
#pragma once

// What happens when a position becomes current.
enum class PositionCode : int {
    Plain = 0,
    ChainEnded = 1,    // the one-shot chain is over: stop here
    LoadPending = 2,   // change to the pending sequence here
    Halve = 3,         // halve the length here, keeping the steps
    HalveAndClear = 4  // halve the length here and clear the cut steps
};

struct PlayPosition {
    int step = 0;
    int sequence = 0;  // index in the current bank
    int chainIndex = 0;
    int code = 0;  // a PositionCode

    bool operator==(const PlayPosition&) const = default;
};
