#include "storage/PatchLoader.h"

#include <libconfig.h++>

#include "elements/PanelState.h"
#include "platform/Threads.h"
#include "storage/LibraryDocument.h"
#include "storage/PatchFile.h"
#include "storage/PatchManager.h"

namespace storage {

int loadPatchLibrary(PatchManager& patches) {
    for (BaseElement* e : patches.keys().keyedElements_) e->startupFlag_ = 1;

    libconfig::Config initial;
    readDocument(initial, INITIAL_PATCH_FILE);
    const bool initialOk = loadPatch(patches.keys(), initial, INITIAL_SLOT);
    patches.patchNames_[INITIAL_SLOT] = initialOk ? "INITIAL PATCH" : "INIT PATCH ERR";
    patches.workingNames_[INITIAL_SLOT] = patches.patchNames_[INITIAL_SLOT];

    patches.disk_.loadLibrary(PATCH_EXTERNAL_ROOT);
    for (int bank = 0; bank < LIBRARY_BANKS; ++bank) {
        for (int patch = 0; patch < LIBRARY_ITEMS; ++patch) {
            const int slot = bank * 16 + patch;
            if (loadPatch(patches.keys(), patches.disk_.item(bank, patch), slot)) {
                patches.patchNames_[slot] = patches.disk_.itemNames_[bank][patch];
                patches.workingNames_[slot] = patches.patchNames_[slot];
            } else {
                patches.copySlotValues(INITIAL_SLOT, slot);
            }
            patches.loadedCount_.fetch_add(1, std::memory_order_relaxed);
        }
    }
    return 0;
}

void* loadPatchesWorker(void* patchManager) {
    platform::nameThisThread("load-patches-sother");
    loadPatchLibrary(*static_cast<PatchManager*>(patchManager));
    return nullptr;
}

}  // namespace storage
