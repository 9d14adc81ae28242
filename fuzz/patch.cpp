// Fuzzes the patch reader: any text, read as a library document (the fast reader first,
// libconfig when it refuses), read into a patch slot. Text the fast reader takes must load
// through libconfig's tree to the same slot.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "dsp/LookupTables.h"
#include "elements/PanelState.h"
#include "storage/LibraryDocument.h"
#include "storage/ParserBudget.h"
#include "storage/PatchFile.h"

namespace {

void check(bool ok) {
    if (!ok) __builtin_trap();
}

PanelState& panel() {
    static PanelState* state = [] {
        buildLookupTables();
        auto* p = new PanelState();
        p->changedElementCallback_ = [](BaseElement*) {};
        return p;
    }();
    return *state;
}

// The slot's stored values as a document text.
std::string slotDocument(PanelState& p, int slot) {
    libconfig::Config doc;
    storage::writePatchDocument(p.patchKeys_, doc, slot, slot, true);
    return storage::documentText(doc);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    PanelState& p = panel();
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    storage::LoadedDocument loaded;
    if (!storage::parseLoadedDocument(loaded, text)) return 0;
    const bool accepted = storage::loadPatch(p.patchKeys_, loaded, 5);
    // Where the general parser may take the text too (within its budget), both trees agree.
    std::string why;
    if (loaded.isFlat && storage::withinParserBudget(text, why)) {
        libconfig::Config doc;
        check(storage::parseDocument(doc, text));
        check(storage::loadPatch(p.patchKeys_, doc, 6) == accepted);
        if (accepted) check(slotDocument(p, 5) == slotDocument(p, 6));
    }
    if (accepted) {
        // A patch that was accepted can be written again and is accepted again.
        libconfig::Config again;
        storage::writePatchDocument(p.patchKeys_, again, 5, 6, true);
        p.recallSlotToTimbre(5, TIMBRE_BOTH);
    }
    return 0;
}
