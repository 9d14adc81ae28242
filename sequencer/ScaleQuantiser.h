// The sequencer's scales and the quantiser that moves a note onto a scale degree.
#pragma once

#include <array>
#include <string_view>

#include "sequencer/SequenceRecords.h"

struct ScaleRow {
    std::string_view name;
    // Per offset from the root: 0 a scale degree, otherwise the move (+1 or -1) toward one.
    std::array<signed char, 12> moves;
};

extern const std::array<ScaleRow, SEQ_SCALE_COUNT> SCALES;

// The note moved onto the scale (scale index outside the table: unchanged). A result above 127
// drops an octave and one below 0 rises one, so it stays a playable note of the scale.
int quantizeToScale(int scale, int root, int note);
int quantizeToScale(const Sequence& sequence, int note);
