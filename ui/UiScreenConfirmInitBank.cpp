/*
 * Gives the two-question confirmation its patch-library part: the text ids, the bank's stored name
 * and the init itself. runInit works on the card, then on the slots in memory, and recalls the
 * selected slot again if it lies in the bank that was reset.
 */
#include "ui/UiScreenConfirmInitBank.h"

#include "storage/PatchManager.h"
#include "ui/PylonUiMain.h"
#include "ui/UiPatchActions.h"

namespace ui {

UiScreenConfirmInitBank::UiScreenConfirmInitBank(const ui_screen_construction_args_t& args)
    : UiScreenConfirmInitBankBase(args, InitBankTexts{947, 949, 952, 89}) {
    makeSoftButton(0, 58);  // "CONFIRM"
    makeSoftButton(3, 50);  // "CANCEL"
}

const char* UiScreenConfirmInitBank::bankName(int bank) const {
    return uiMain_ != nullptr && uiMain_->patches_ != nullptr
               ? uiMain_->patches_->disk_.bankNames_[bank].c_str()
               : "";
}

void UiScreenConfirmInitBank::runInit() {
    storage::PatchManager* patches = uiMain_ != nullptr ? uiMain_->patches_ : nullptr;
    if (patches == nullptr) return;
    // The same fallback as in formatMessage, so the bank reset here is the one the question named.
    const int bank = bankToInit_ >= 0 && bankToInit_ < 16 ? bankToInit_ : 0;
    // The card first: slots whose files could not go keep their patches, so memory and card
    // still agree after a failure.
    const int result = patches->disk_.initBank(bank);
    for (int i = 0; i < 16; ++i) {
        if (patches->disk_.itemNames_[bank][i] != patches->disk_.layout().defaultItemName &&
            result != 0) {
            continue;
        }
        // Slots run on across the banks, 16 to each: item 5 of bank 2 is slot 37.
        patches->copySlotValues(INITIAL_SLOT, bank * 16 + i);
    }
    if (bank == patches->currentBank_) uiMain_->recallSlot(patches->selectedSlot(), true);
    showHomePage();
    if (result != 0) uiMain_->showPopup(FAILURE_TEXT);
}

}  // namespace ui
