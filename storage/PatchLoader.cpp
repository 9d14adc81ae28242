#include "storage/PatchLoader.h"

#include <array>
#include <memory>

#include "elements/PanelState.h"
#include "platform/RefusedFile.h"
#include "platform/Threads.h"
#include "storage/LibraryDocument.h"
#include "storage/PatchFile.h"
#include "storage/PatchManager.h"

namespace storage {

int loadPatchLibrary(PatchManager& patches) {
    for (BaseElement* e : patches.keys().keyedElements_) e->startupFlag_ = 1;

    // A file that cannot be read leaves an empty document, which loadPatch refuses too.
    LoadedDocument initial;
    std::string why;
    const bool initialRead = readLoadedDocument(initial, INITIAL_PATCH_FILE, MAX_PATCH_BYTES);
    const bool initialOk = loadPatch(patches.keys(), initial, INITIAL_SLOT, &why);
    if (!initialOk)
        platform::logRefusedFile(INITIAL_PATCH_FILE, initialRead ? why : initial.refusal);
    patches.initialPatchLoaded_ = initialOk;
    patches.patchNames_[INITIAL_SLOT] = initialOk ? "INITIAL PATCH" : "INIT PATCH ERR";
    patches.workingNames_[INITIAL_SLOT] = patches.patchNames_[INITIAL_SLOT];

    // The files are read on every core; the patches then go into their slots one by one,
    // as an upgrade resets live values on the way.
    std::array<std::unique_ptr<LoadedDocument>, LIBRARY_BANKS * LIBRARY_ITEMS> docs;
    patches.disk_.loadLibrary(
        PATCH_EXTERNAL_ROOT, [&](int bank, int item, std::unique_ptr<LoadedDocument> doc) {
            docs[static_cast<std::size_t>(bank * LIBRARY_ITEMS + item)] = std::move(doc);
        });
    int fromFiles = 0;
    for (int bank = 0; bank < LIBRARY_BANKS; ++bank) {
        for (int patch = 0; patch < LIBRARY_ITEMS; ++patch) {
            const int slot = bank * 16 + patch;
            std::unique_ptr<LoadedDocument>& doc = docs[static_cast<std::size_t>(slot)];
            if (doc && loadPatch(patches.keys(), *doc, slot, &why)) {
                patches.patchNames_[slot] = patches.disk_.itemNames_[bank][patch];
                patches.workingNames_[slot] = patches.patchNames_[slot];
                ++fromFiles;
            } else {
                // A file the library could not read was logged there.
                if (doc) platform::logRefusedFile(patches.disk_.itemFile(bank, patch), why);
                patches.copySlotValues(INITIAL_SLOT, slot);
            }
            doc.reset();
            patches.loadedCount_.fetch_add(1, std::memory_order_relaxed);
        }
    }
    patches.loadedFromFiles_ = fromFiles;
    return 0;
}

void* loadPatchesWorker(void* patchManager) {
    platform::nameThisThread("load-patches-sother");
    loadPatchLibrary(*static_cast<PatchManager*>(patchManager));
    return nullptr;
}

}  // namespace storage
