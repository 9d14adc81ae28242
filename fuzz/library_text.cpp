// Fuzzes the fast document reader against libconfig: any text the fast reader takes,
// libconfig reads to the same tree, and a sequence read from either tree is the same.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>

#include "sequencer/SequenceFile.h"
#include "storage/FlatDocument.h"
#include "storage/LibraryDocument.h"
#include "storage/SameSettings.h"

namespace {

void check(bool ok) {
    if (!ok) __builtin_trap();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size > storage::MAX_DOCUMENT_BYTES) return 0;
    const std::string text(reinterpret_cast<const char*>(data), size);
    storage::FlatDocument flat;
    if (!flat.parse(text)) return 0;
    // The fast reader refuses an embedded NUL, so libconfig sees the same text.
    libconfig::Config full;
    bool read = true;
    try {
        full.readString(text);
    } catch (const libconfig::ParseException&) {
        read = false;
    }
    check(read);
    check(storage::sameSettings(flat.root(), full.getRoot()));

    static const auto blank = std::make_unique<Sequence>();
    static auto fromFlat = std::make_unique<Sequence>();
    static auto fromFull = std::make_unique<Sequence>();
    std::memcpy(static_cast<void*>(fromFlat.get()), blank.get(), sizeof(Sequence));
    std::memcpy(static_cast<void*>(fromFull.get()), blank.get(), sizeof(Sequence));
    const int a = seqfile::readSequence(flat.root(), *fromFlat);
    const int b = seqfile::readSequence(full.getRoot(), *fromFull);
    check(a == b);
    check(std::memcmp(fromFlat.get(), fromFull.get(), sizeof(Sequence)) == 0);
    return 0;
}
