// The file keys of the sequence records: which field each key reads and writes, and its range.
#pragma once

#include <cstdint>
#include <span>

#include "sequencer/SequenceRecords.h"

namespace seqfile {

enum class KeyKind { Int, Float, Bool };

// One key of a record R: its text, kind, the field it aims at and, for numbers, the range a
// read value is clamped to.
template <class R>
struct RecordKey {
    const char* key;
    KeyKind kind;
    void* (*field)(R&);
    float min;
    float max;
};

// In the order this system writes them.
std::span<const RecordKey<SeqNote>> noteKeys();
std::span<const RecordKey<SeqStep>> stepKeys();
std::span<const RecordKey<Sequence>> settingsKeys();
std::span<const RecordKey<SeqBankSettings>> bankKeys();

}  // namespace seqfile
