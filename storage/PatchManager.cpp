#include "storage/PatchManager.h"

#include <utility>

#include "elements/PanelState.h"
#include "storage/LibraryFileName.h"
#include "storage/PatchFile.h"

namespace storage {

PatchManager::PatchManager(PanelState& panel, RecallRequest requestRecall)
    : disk_(PATCH_LIBRARY), panel_(panel), requestRecall_(std::move(requestRecall)) {
    // The initial patch's slot starts with the values the elements were built with: what every
    // slot holds when no initial patch can be read (left as zeros, a recall would give every
    // voice to timbre B and silence the panel). Taken here, before the loader thread exists.
    for (const auto& [key, entry] : keys().paramTable_)
        PanelState::storeEntryToSlot(entry, INITIAL_SLOT);
}

PatchManager::~PatchManager() = default;

const PatchKeyTable& PatchManager::keys() const {
    return panel_.patchKeys_;
}

void PatchManager::recallSlotToTimbre(int slot, int timbre) {
    panel_.recallSlotToTimbre(slot, timbre);
}

void PatchManager::requestRecall(int slot, bool clearTouched) {
    if (requestRecall_) {
        requestRecall_(slot, clearTouched);
        return;
    }
    recallSlotToTimbre(slot, TIMBRE_BOTH);
    if (clearTouched) clearRecallFlags();
}

void PatchManager::updateSavedViewKeys() {
    const unsigned display = panel_.displayTimbre_ != 0 ? 1 : 0;
    if (panel_.savedDisplayTimbre.state_ != display) panel_.savedDisplayTimbre.setState(display);
    const unsigned linked = panel_.linkedEdit_ ? 1 : 0;
    if (panel_.savedLinkedEdit.state_ != linked) panel_.savedLinkedEdit.setState(linked);
}

void PatchManager::storeCurrentToSlot(int slot) {
    if (!isSlotInRange(slot)) return;
    updateSavedViewKeys();
    for (const auto& [key, entry] : keys().paramTable_) PanelState::storeEntryToSlot(entry, slot);
}

void PatchManager::copySlotValues(int source, int target) {
    if (!panel_.copySlot(source, target)) return;
    patchNames_[target] = patchNames_[source];
    workingNames_[target] = patchNames_[target];
}

int PatchManager::savePatch(int sourceSlot, int bank, int patch, bool fromSlot) {
    if (!isSlotInRange(sourceSlot) || bank < 0 || bank >= LIBRARY_BANKS || patch < 0 ||
        patch >= LIBRARY_ITEMS) {
        return -1;
    }
    updateSavedViewKeys();
    writePatchDocument(keys(), disk_.item(bank, patch), sourceSlot, bank * 16 + patch, fromSlot);
    return disk_.writeItem(bank, patch);
}

int PatchManager::swapPatches(int bankA, int patchA, int bankB, int patchB) {
    // The files move first: when that fails, neither memory nor disk has changed.
    if (disk_.swapItems(bankA, patchA, bankB, patchB) != 0) return -1;
    const int a = bankA * 16 + patchA;
    const int b = bankB * 16 + patchB;
    if (a == b) return selectedSlot() == a ? 1 : 0;
    copySlotValues(a, SCRATCH_SLOT);
    copySlotValues(b, a);
    copySlotValues(SCRATCH_SLOT, b);
    const int selected = selectedSlot();
    if (selected != a && selected != b) return 0;
    requestRecall(selected, true);
    return 1;
}

int PatchManager::renamePatch(int bank, int patch, const std::string& name) {
    if (bank < 0 || bank >= LIBRARY_BANKS || patch < 0 || patch >= LIBRARY_ITEMS) return -1;
    const int result = disk_.renameItem(bank, patch, name);
    // The slot follows the library: a refused name leaves both as they were.
    if (disk_.itemNames_[bank][patch] == cleanLibraryName(name, PATCH_LIBRARY.maxItemNameLength)) {
        patchNames_[bank * 16 + patch] = name;
        workingNames_[bank * 16 + patch] = name;
    }
    return result;
}

int PatchManager::renameBank(int bank, const std::string& name) {
    return disk_.renameBank(bank, name);
}

void PatchManager::clearRecallFlags() {
    panel_.clearRecallFlags();
}

}  // namespace storage
