// The sequence and sequence-bank documents: writing version 3, reading and upgrading.
#pragma once

#include <libconfig.h++>

#include "sequencer/SequenceRecords.h"
#include "storage/LibraryDocument.h"

namespace seqfile {

inline constexpr int SEQUENCE_VERSION = 3;
inline constexpr int BANK_VERSION = 0;

// readSequence results.
inline constexpr int READ_COMPLETE = 0;  // read; something may have been missing
inline constexpr int READ_UPGRADED = 1;  // an older version, upgraded in memory: write it back
inline constexpr int READ_CURRENT = 2;   // current version (or none given)

// Adds "Version", "Settings" and "Steps" to the root group. Returns 0.
int writeSequence(libconfig::Setting& root, const Sequence& sequence);

// Reads the document into the record (fields of missing keys keep their value, clamped to
// their range); adds what an older version lacks to the document. Never throws.
int readSequence(libconfig::Setting& root, Sequence& sequence);
// The same from a read-only tree, which is left as read; the record and result are as above.
int readSequence(const storage::FlatSetting& root, Sequence& sequence);
// From a document read for loading, whichever reader took it.
int readSequence(storage::LoadedDocument& doc, Sequence& sequence);

// Adds "Version" 0 and the "Settings" group of the chain.
void writeBankSettings(libconfig::Setting& root, const SeqBankSettings& settings);

// Brings "Version" to 0 and reads the chain; without "Settings" the chain is empty.
void readBankSettings(libconfig::Setting& root, SeqBankSettings& settings);

}  // namespace seqfile
