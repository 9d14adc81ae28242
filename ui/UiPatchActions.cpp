/*
 * Stores, renames and recalls sounds for the program screens, and starts and ends compares.
 * comparePending_ is the state the functions share: while it is set the edit sits in COMPARE_SLOT,
 * so savePatchAs takes the sound from there and comparePatch brings it back on release. After a
 * store, makeCurrentAfterStore recalls the new slot and drops the compare without bringing the
 * parked edit back. The sequence compare keeps its own flag in the sequencer settings.
 */
#include "ui/UiPatchActions.h"

#include "elements/PanelState.h"
#include "sequencer/Sequencer.h"
#include "storage/LibraryFileName.h"
#include "storage/PatchManager.h"
#include "ui/PylonUiMain.h"
#include "ui/UiScreenProgBank.h"

namespace ui {

PatchSaveResult savePatchAs(PylonUiMain& ui, int bank, int patch, const std::string& name) {
    if (ui.patches_ == nullptr || bank < 0 || bank > 15 || patch < 0 || patch > 15) {
        return PatchSaveResult::DiskFailed;
    }
    storage::PatchManager& patches = *ui.patches_;
    const std::string clean =
        storage::cleanLibraryName(name, storage::PATCH_LIBRARY.maxItemNameLength);
    if (clean.find_first_not_of(' ') == std::string::npos) return PatchSaveResult::NameRefused;
    // A slot without a file takes the name and reports -1; the write below makes the file.
    patches.renamePatch(bank, patch, name);
    // The return value of renamePatch cannot settle this, as a slot without a file reports -1 as
    // well; what counts is whether the list now holds the cleaned name.
    bool ok = patches.disk_.itemNames_[bank][patch] == clean;
    // Slots run bank by bank, 16 patches each: bank 2, patch 5 is slot 37, and the last one, 15
    // and 15, is 255.
    const int slot = bank * 16 + patch;
    int written = 0;
    if (ui.comparePending_.load()) {
        patches.panel().copySlot(PylonUiMain::COMPARE_SLOT, slot);
        written = patches.savePatch(slot, bank, patch, true);
    } else {
        written = patches.savePatch(0, bank, patch, false);
    }
    ok = ok && written == 0;
    return ok ? PatchSaveResult::Saved : PatchSaveResult::DiskFailed;
}

PatchSaveResult renameCurrentPatch(PylonUiMain& ui, const std::string& name) {
    if (ui.patches_ == nullptr) return PatchSaveResult::DiskFailed;
    storage::PatchManager& patches = *ui.patches_;
    const std::string clean =
        storage::cleanLibraryName(name, storage::PATCH_LIBRARY.maxItemNameLength);
    if (clean.find_first_not_of(' ') == std::string::npos) return PatchSaveResult::NameRefused;
    const int bank = patches.currentBank_;
    const int patch = patches.currentPatch_;
    if (patches.renamePatch(bank, patch, name) == 0) return PatchSaveResult::Saved;
    // Only a slot without a file took the name: it is written from its own stored values.
    if (patches.disk_.itemNames_[bank][patch] != clean) return PatchSaveResult::DiskFailed;
    const int slot = bank * 16 + patch;
    return patches.savePatch(slot, bank, patch, true) == 0 ? PatchSaveResult::Saved
                                                           : PatchSaveResult::DiskFailed;
}

void makeCurrentAfterStore(PylonUiMain& ui, UiScreenProgBank* bankPage, int bank, int patch) {
    ui.recallPatch(bank, patch);
    // Read after the recall, which may have settled on another bank than the one asked for.
    if (ui.patches_ != nullptr) followBank(bankPage, ui.patches_->currentBank_);
    endCompare(ui);
}

void followBank(UiScreenProgBank* bankPage, int bank) {
    if (bankPage == nullptr) return;
    bankPage->selectedBank_ = bank;
    if (bankPage->pageActive_) bankPage->changeState(ProgBankMode::Normal);
}

void switchCompareOff(PanelState* panel) {
    if (panel == nullptr) return;
    GlobalPanelToggle& compare = panel->panelCompareButton;
    if (compare.state_ != 0) compare.setState(0);
    compare.float_ = 0.0f;
}

void endCompare(PylonUiMain& ui) {
    // With exchange, only the call that really cleared the flag goes on to the toggle.
    if (ui.comparePending_.exchange(false)) switchCompareOff(ui.panelState_);
}

void endCompareKeepingEdit(PylonUiMain& ui) {
    // A load and not an exchange: comparePatch recalls the parked edit only while the flag is
    // still set.
    if (!ui.comparePending_.load()) return;
    switchCompareOff(ui.panelState_);
    comparePatch(ui, false);
}

void holdSequenceCompare(PylonUiMain& ui, bool pressed) {
    if (ui.sequencer_ != nullptr) ui.sequencer_->settings().compareHeld.store(pressed);
}

void endSequenceCompare(PylonUiMain& ui) {
    if (ui.sequencer_ == nullptr) return;
    if (ui.sequencer_->settings().compareHeld.exchange(false)) switchCompareOff(ui.panelState_);
}

void comparePatch(PylonUiMain& ui, bool pressed) {
    if (ui.patches_ == nullptr) return;
    storage::PatchManager& patches = *ui.patches_;
    const bool active = ui.comparePending_.load();
    if (pressed && !active) {
        // Parked first, because the recall replaces the sound being edited. A repeated press skips
        // both steps, or the stored patch would overwrite the parked edit.
        patches.storeCurrentToSlot(PylonUiMain::COMPARE_SLOT);
        ui.recallSlot(patches.selectedSlot(), true);
    } else if (!pressed && active) {
        ui.recallSlot(PylonUiMain::COMPARE_SLOT, false);
    }
    ui.comparePending_.store(pressed);
}

bool patchEdited(const PanelState& panel) {
    for (const BaseElement* e : panel.patchKeys_.keyedElements_) {
        if (e->touched_ != 0) return true;
    }
    return false;
}

}  // namespace ui
