/*
 * Saves, renames and loads the sequence library through library_. Loading has two parallel stages,
 * first the sequences that have files, then defaults for the rest, followed by a serial pass that
 * reads the bank settings and writes upgraded sequences back. The results and read arrays carry
 * each slot's outcome between these stages.
 */
#include "sequencer/SeqManager.h"

#include <algorithm>
#include <array>
#include <memory>

#include "platform/Threads.h"
#include "sequencer/LiveWords.h"
#include "sequencer/SequenceFile.h"
#include "sequencer/Sequencer.h"
#include "storage/LibraryDocument.h"
#include "storage/ParallelFor.h"

SeqManager::SeqManager() : library_(SEQUENCE_LIBRARY) {}

SeqManager::~SeqManager() = default;

int SeqManager::saveSequence(int bank, int slot, Sequence& sequence,
                             const SeqBankSettings& settings) {
    // Bad indices are turned away before any document is cleared or written.
    if (bank < 0 || bank >= SEQ_BANK_COUNT || slot < 0 || slot >= SEQ_PER_BANK) return -1;
    libconfig::Config& doc = library_.item(bank, slot);
    storage::clearDocument(doc);
    {
        // The live record is written from a copy: the router plays and records into it. On
        // the heap, as a sequence is too large for a screen thread's stack.
        auto copy = std::make_unique<Sequence>();
        liveCopy(*copy, sequence);
        seqfile::writeSequence(doc.getRoot(), *copy);
    }
    const int written = library_.writeItem(bank, slot);
    // Only a sequence that reached its file counts as saved.
    if (written == 0) liveStore(sequence.modified, false);

    // The bank settings are written even when the sequence failed, and either failure makes the
    // result -1.
    libconfig::Config& bankDoc = library_.bank(bank);
    storage::clearDocument(bankDoc);
    seqfile::writeBankSettings(bankDoc.getRoot(), liveCopyOf(settings));
    const int bankWritten = library_.writeBank(bank);
    return written == 0 && bankWritten == 0 ? 0 : -1;
}

int SeqManager::renameBank(int bank, const std::string& name) {
    return library_.renameBank(bank, name);
}

int SeqManager::renameSequence(int bank, int slot, const std::string& name) {
    return library_.renameItem(bank, slot, name);
}

int SeqManager::loadLibrary(SeqBanks& banks) {
    // Each sequence is read into its own record as soon as its file is parsed, on every core.
    // A sequence without a usable file reads as an empty document.
    std::array<int, SEQ_BANK_COUNT * SEQ_PER_BANK> results{};
    // One separate bool per slot lets callbacks on different threads mark their own slots without
    // a lock; a packed std::vector<bool> would not allow that.
    std::array<bool, SEQ_BANK_COUNT * SEQ_PER_BANK> read{};
    const auto readInto = [&](int bank, int slot, storage::LoadedDocument& doc) {
        const auto n = static_cast<std::size_t>(bank * SEQ_PER_BANK + slot);
        results[n] = seqfile::readSequence(
            doc, banks[static_cast<std::size_t>(bank)].sequences[static_cast<std::size_t>(slot)]);
        read[n] = true;
    };
    library_.loadLibrary(SEQUENCE_EXTERNAL_ROOT,
                         [&](int bank, int slot, std::unique_ptr<storage::LoadedDocument> doc) {
                             readInto(bank, slot, *doc);
                         });
    // Counted before the next stage, because readInto also marks the slots it fills with defaults.
    loadedFromFiles_ = static_cast<int>(std::count(read.begin(), read.end(), true));
    storage::parallelFor(SEQ_BANK_COUNT * SEQ_PER_BANK, [&](int n) {
        if (read[static_cast<std::size_t>(n)]) return;
        storage::LoadedDocument empty;
        storage::parseLoadedDocument(empty, "");
        readInto(n / SEQ_PER_BANK, n % SEQ_PER_BANK, empty);
    });
    for (int bank = SEQ_BANK_COUNT - 1; bank >= 0; --bank) {
        SeqBank& target = banks[static_cast<std::size_t>(bank)];
        // The settings must be in place before the slots are visited: saveSequence writes them
        // back with each upgraded sequence and would otherwise overwrite the bank's file with
        // unread ones.
        seqfile::readBankSettings(library_.bank(bank).getRoot(), target.settings);
        for (int slot = 0; slot < SEQ_PER_BANK; ++slot) {
            Sequence& sequence = target.sequences[static_cast<std::size_t>(slot)];
            if (results[static_cast<std::size_t>(bank * SEQ_PER_BANK + slot)] ==
                seqfile::READ_UPGRADED) {
                saveSequence(bank, slot, sequence, target.settings);
            }
            // Loading leaves each slot unmodified, including those that were not saved again here.
            liveStore(sequence.modified, false);
            // Slots holding defaults count too, so this measures progress, while loadedFromFiles_
            // tells how many had files. Relaxed order is enough for a counter that publishes no
            // other data.
            loadedCount_.fetch_add(1, std::memory_order_relaxed);
        }
    }
    return 0;
}

// The job is used through its pointer and not freed here, so it must outlive this thread.
// takeCurrentAsSaved comes last because the current sequence has its loaded contents only once
// loadLibrary returns.
void* loadSeqsWorker(void* job) {
    platform::nameThisThread("load-seqs-sother");
    auto* load = static_cast<SeqLoadJob*>(job);
    load->manager->loadLibrary(load->sequencer->banks());
    load->sequencer->takeCurrentAsSaved();
    return nullptr;
}
