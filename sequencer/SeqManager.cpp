#include "sequencer/SeqManager.h"

#include "platform/Threads.h"
#include "sequencer/SequenceFile.h"
#include "sequencer/Sequencer.h"
#include "storage/LibraryDocument.h"
#include "storage/ParallelFor.h"

SeqManager::SeqManager() : library_(SEQUENCE_LIBRARY) {}

SeqManager::~SeqManager() = default;

int SeqManager::saveSequence(int bank, int slot, Sequence& sequence,
                             const SeqBankSettings& settings) {
    if (bank < 0 || bank >= SEQ_BANK_COUNT || slot < 0 || slot >= SEQ_PER_BANK) return -1;
    libconfig::Config& doc = library_.item(bank, slot);
    storage::clearDocument(doc);
    seqfile::writeSequence(doc.getRoot(), sequence);
    const int written = library_.writeItem(bank, slot);
    // Only a sequence that reached its file counts as saved.
    if (written == 0) sequence.modified = false;

    libconfig::Config& bankDoc = library_.bank(bank);
    storage::clearDocument(bankDoc);
    seqfile::writeBankSettings(bankDoc.getRoot(), settings);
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
    library_.loadLibrary(SEQUENCE_EXTERNAL_ROOT);
    // Each sequence reads its own document into its own record: all at once on every core.
    std::array<int, SEQ_BANK_COUNT * SEQ_PER_BANK> results{};
    storage::parallelFor(SEQ_BANK_COUNT * SEQ_PER_BANK, [&](int n) {
        const int bank = n / SEQ_PER_BANK;
        const int slot = n % SEQ_PER_BANK;
        results[static_cast<std::size_t>(n)] = seqfile::readSequence(
            library_.item(bank, slot).getRoot(),
            banks[static_cast<std::size_t>(bank)].sequences[static_cast<std::size_t>(slot)]);
    });
    for (int bank = SEQ_BANK_COUNT - 1; bank >= 0; --bank) {
        SeqBank& target = banks[static_cast<std::size_t>(bank)];
        seqfile::readBankSettings(library_.bank(bank).getRoot(), target.settings);
        for (int slot = 0; slot < SEQ_PER_BANK; ++slot) {
            Sequence& sequence = target.sequences[static_cast<std::size_t>(slot)];
            if (results[static_cast<std::size_t>(bank * SEQ_PER_BANK + slot)] ==
                seqfile::READ_UPGRADED) {
                saveSequence(bank, slot, sequence, target.settings);
            }
            sequence.modified = false;
            loadedCount_.fetch_add(1, std::memory_order_relaxed);
        }
    }
    return 0;
}

void* loadSeqsWorker(void* job) {
    platform::nameThisThread("load-seqs-sother");
    auto* load = static_cast<SeqLoadJob*>(job);
    load->manager->loadLibrary(load->sequencer->banks());
    load->sequencer->takeCurrentAsSaved();
    return nullptr;
}
