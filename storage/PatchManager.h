// The patch store: live values, the 260 stored patch slots and the patch library on disk.
#pragma once

#include <array>
#include <atomic>
#include <functional>
#include <string>
#include <vector>

#include "elements/ElementTypes.h"
#include "elements/PatchKeyTable.h"
#include "storage/DiskManager.h"

class PanelState;
class BaseElement;

namespace storage {

inline const LibraryLayout PATCH_LIBRARY = {"/mnt/sd/library", "/patch", "jvp",
                                            "initial patch",   16,       MAX_PATCH_BYTES};
inline constexpr const char* PATCH_EXTERNAL_ROOT = "/media/usb0/vask-external/library";

class PatchManager {
  public:
    // Hands a whole-patch recall of a slot to the thread that owns the live values (the engine
    // thread in the running system); the flag asks for the recall flags to be cleared after it.
    using RecallRequest = std::function<void(int slot, bool clearTouched)>;

    // Without a recall request the recalls run at once on the calling thread.
    explicit PatchManager(PanelState& panel, RecallRequest requestRecall = {});
    virtual ~PatchManager();
    PatchManager(const PatchManager&) = delete;
    PatchManager& operator=(const PatchManager&) = delete;

    // Timbre 0 (A), 1 (B) or 2 (both, with the globals and the two recall signals).
    void recallSlotToTimbre(int slot, int timbre);
    // A recall of the slot into both timbres by the owner of the live values.
    void requestRecall(int slot, bool clearTouched);
    // The live values become the slot's stored values; nothing is announced.
    void storeCurrentToSlot(int slot);
    // Stored values and names of one slot to another.
    void copySlotValues(int source, int target);
    // Writes one patch file: the stored values of the source slot with fromSlot, else the
    // live values, which are also stored into the target slot. 0 or -1.
    int savePatch(int sourceSlot, int bank, int patch, bool fromSlot);
    // Exchanges two patches in memory and on disk: 1 when the selected patch was one of them
    // (its recall is requested), 0 when not, -1 when the files could not be exchanged (then
    // nothing changed).
    int swapPatches(int bankA, int patchA, int bankB, int patchB);
    // Renames the patch and its file; 0 or -1 (the library's rule for names applies).
    int renamePatch(int bank, int patch, const std::string& name);
    int renameBank(int bank, const std::string& name);
    // Clears recalledFlag (touched_) on every element patches store.
    void clearRecallFlags();

    int selectedSlot() const { return currentBank_ * 16 + currentPatch_; }
    const PatchKeyTable& keys() const;
    PanelState& panel() { return panel_; }

    DiskManager disk_;
    int currentBank_ = 0;
    int currentPatch_ = 0;
    // Library patches read at start-up (0..256); written by the loader thread, read by the
    // boot-status display.
    std::atomic<int> loadedCount_{0};
    // What the start-up loaded: whether the initial patch was usable, and how many library
    // slots their files filled (the others copy slot 258). Written by the loader thread, read
    // once it has been joined.
    bool initialPatchLoaded_ = false;
    int loadedFromFiles_ = 0;
    std::array<std::string, SLOT_COUNT> patchNames_;
    std::array<std::string, SLOT_COUNT> workingNames_;

  private:
    // Copies the panel's view state into the keys "savedDisplayTimbre" and "savedLinkedEdit".
    void updateSavedViewKeys();

    PanelState& panel_;
    RecallRequest requestRecall_;
};

}  // namespace storage
