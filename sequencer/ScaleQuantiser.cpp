/*
 * Moves a note to a scale degree by following a table of single-semitone moves. The note is split
 * into an octave and an offset from the root, the offset walks until its move is 0, and the result
 * is put back together and folded into 0..127.
 */
#include "sequencer/ScaleQuantiser.h"

#include <algorithm>

#include "sequencer/LiveWords.h"

// clang-format off
const std::array<ScaleRow, SEQ_SCALE_COUNT> SCALES = {{
    //                          0  1   2   3   4   5   6   7   8   9  10  11
    {"ALL STEPS",             {0, 0,  0,  0,  0,  0,  0,  0,  0,  0,  0,  0}},
    {"MAJOR",                 {0, 1,  0,  1,  0,  0, -1,  0,  1,  0,  1,  0}},
    {"NATURAL MINOR",         {0, 1,  0,  0, -1,  0, -1,  0,  0, -1,  0, -1}},
    {"HARMONIC MINOR",        {0, 1,  0,  0, -1,  0, -1,  0,  0, -1,  1,  0}},
    {"MELODIC MINOR",         {0, 1,  0,  0, -1,  0, -1,  0,  1,  0,  1,  0}},
    {"MINOR BLUES",           {0, -1, 1,  0, -1,  0,  0,  0, -1,  1,  0, -1}},
    {"MAJOR BLUES",           {0, 1,  0,  0,  0, -1,  1,  0,  1,  0, -1,  1}},
    {"MINOR PENTATONIC",      {0, -1, 1,  0, -1,  0, -1,  0, -1,  1,  0, -1}},
    {"MAJOR PENTATONIC",      {0, 1,  0,  1,  0, -1,  1,  0,  1,  0, -1,  1}},
    {"WHOLE TONE",            {0, -1, 0, -1,  0, -1,  0, -1,  0, -1,  0, -1}},
    {"WHOLE-HALF DIMINISHED", {0, 1,  0,  0, -1,  0,  0, -1,  0,  0,  1,  0}},
    {"HALF-WHOLE DIMINISHED", {0, 0, -1,  0,  0,  1,  0,  0,  1,  0,  0, -1}},
    {"DORIAN",                {0, 1,  0,  0, -1,  0, -1,  0,  1,  0,  0, -1}},
    {"PHRYGIAN",              {0, 0, -1,  0, -1,  0, -1,  0,  0, -1,  0, -1}},
    {"LYDIAN",                {0, 1,  0,  1,  0,  1,  0,  0,  1,  0,  1,  0}},
    {"MIXOLYDIAN",            {0, 1,  0,  1,  0,  0, -1,  0,  1,  0,  0, -1}},
    {"LOCRIAN",               {0, 0, -1,  0, -1,  0,  0, -1,  0, -1,  0, -1}},
}};
// clang-format on

int quantizeToScale(int scale, int root, int note) {
    // An unknown scale skips the table and ignores the root, but the note is still held to 0..127.
    if (scale < 0 || scale >= SEQ_SCALE_COUNT) return std::clamp(note, 0, 127);
    const int d = note - root;
    // Rounds down for notes below the root, so that i stays in 0..11: d = -1 gives octave -1 and i
    // = 11, d = -12 gives octave -1 and i = 0.
    int octave = d >= 0 ? d / 12 : -((11 - d) / 12);
    int i = d - 12 * octave;
    for (int guard = 0; guard < 12; ++guard) {
        const int m = SCALES[scale].moves[i];
        if (m == 0) break;
        i += m;
        // Crossing the end of the row carries into the octave: in MAJOR PENTATONIC with root 0,
        // note 59 has i = 11, moves to 0 of the next octave and becomes 60.
        if (i > 11) {
            i -= 12;
            ++octave;
        } else if (i < 0) {
            i += 12;
            --octave;
        }
    }
    // Whole octaves keep the scale degree, where a clamp would not: MAJOR with root 4 turns 127
    // into 128, which becomes 116.
    int result = root + i + 12 * octave;
    while (result > 127) result -= 12;
    while (result < 0) result += 12;
    return result;
}

int quantizeToScale(const Sequence& sequence, int note) {
    // The screens quantise against the live record the router writes.
    return quantizeToScale(liveLoad(sequence.Scale), liveLoad(sequence.ScaleRoot), note);
}
