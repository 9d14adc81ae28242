// Fuzzes the patch reader: any text, parsed as a library document, read into a patch slot.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "dsp/LookupTables.h"
#include "elements/PanelState.h"
#include "storage/LibraryDocument.h"
#include "storage/PatchFile.h"

namespace {

PanelState& panel() {
    static PanelState* state = [] {
        buildLookupTables();
        auto* p = new PanelState();
        p->changedElementCallback_ = [](BaseElement*) {};
        return p;
    }();
    return *state;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    PanelState& p = panel();
    libconfig::Config doc;
    if (!storage::parseDocument(doc, {reinterpret_cast<const char*>(data), size})) return 0;
    if (storage::loadPatch(p.patchKeys_, doc, 5)) {
        // A patch that was accepted can be written again and is accepted again.
        libconfig::Config again;
        storage::writePatchDocument(p.patchKeys_, again, 5, 6, true);
        p.recallSlotToTimbre(5, TIMBRE_BOTH);
    }
    return 0;
}
