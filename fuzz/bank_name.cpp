// Fuzzes what the library takes from a bank folder: the bank-name file's name (classified and
// cleaned) and its content (the sequence bank's chain settings).
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "sequencer/SequenceFile.h"
#include "storage/DiskManager.h"
#include "storage/LibraryDocument.h"
#include "storage/LibraryFileName.h"

namespace {

void check(bool ok) {
    // Traps in every build, whereas an assert would vanish under NDEBUG.
    if (!ok) __builtin_trap();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view input(reinterpret_cast<const char*>(data), size);
    // The same bytes serve first as a file name and then as file content, so one input exercises
    // both paths.
    const auto entry = storage::classifyLibraryEntry(input, "bank", storage::BANK_NAME_LENGTH);
    if (entry.isLibraryFile) {
        check(entry.cleanName.size() <= static_cast<std::size_t>(storage::BANK_NAME_LENGTH));
        check(!entry.cleanName.empty() && entry.cleanName.front() != '.');
        check(entry.cleanName.find_first_of("/.\\:*?\"<>|") == std::string::npos);
        // Cleaning must be stable: a name already cleaned comes back unchanged.
        check(storage::cleanLibraryName(entry.cleanName, storage::BANK_NAME_LENGTH) ==
              entry.cleanName);
    }
    libconfig::Config doc;
    // Refused text is a normal outcome and ends the run without a trap.
    if (!storage::parseDocument(doc, input)) return 0;
    SeqBankSettings settings;
    seqfile::readBankSettings(doc.getRoot(), settings);
    for (int order : settings.ChainOrder) check(order >= -1 && order < SEQ_PER_BANK);
    // Once the settings are read, the tree itself must carry the current version, whatever version
    // the input text gave.
    check(static_cast<int>(doc.getRoot()["Version"]) == seqfile::BANK_VERSION);
    return 0;
}
