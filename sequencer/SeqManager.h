// The sequence library: the 256 sequences and 16 bank settings as files, saved and loaded.
#pragma once

#include <atomic>
#include <string>

#include "sequencer/SequenceRecords.h"
#include "storage/DiskManager.h"

inline const storage::LibraryLayout SEQUENCE_LIBRARY = {
    "/mnt/sd/library/sequences", "/seq", "jvseq", "new sequence", 12, storage::MAX_SEQUENCE_BYTES};
inline constexpr const char* SEQUENCE_EXTERNAL_ROOT = "/media/usb0/vask-external/library/sequences";

class SeqManager {
  public:
    SeqManager();
    virtual ~SeqManager();
    SeqManager(const SeqManager&) = delete;
    SeqManager& operator=(const SeqManager&) = delete;

    // Writes one sequence and its bank's settings. The sequence's modified flag is cleared
    // only when its file was written. 0, or -1 when either file could not be written.
    int saveSequence(int bank, int slot, Sequence& sequence, const SeqBankSettings& settings);
    int renameBank(int bank, const std::string& name);
    int renameSequence(int bank, int slot, const std::string& name);

    // Start-up load of the whole library into the banks; writes back every sequence of an
    // older version at once. Returns 0.
    int loadLibrary(SeqBanks& banks);

    storage::DiskManager library_;
    // Sequences read so far at start-up; read by the boot-status display from its thread.
    std::atomic<int> loadedCount_{0};
    // Sequences the start-up read from their files; the others hold the defaults. Written by
    // the loader thread, read once it has been joined.
    int loadedFromFiles_ = 0;
};

class Sequencer;

// Thread body of "load-seqs-sother"; the argument is a SeqLoadJob. Loads the library into the
// sequencer's banks, then takes the current sequence as saved.
struct SeqLoadJob {
    SeqManager* manager;
    Sequencer* sequencer;
};
void* loadSeqsWorker(void* job);
