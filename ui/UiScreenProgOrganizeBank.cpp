#include "ui/UiScreenProgOrganizeBank.h"

#include <cstdio>

#include "storage/PatchManager.h"
#include "ui/PylonUiMain.h"
#include "ui/UiScreenProgPages.h"

namespace ui {
namespace {

constexpr int SELECT_BANK = 922;      // "SELECT A BANK"
constexpr int SELECT_POSITION = 921;  // "SELECT A NEW POSITION"
constexpr int SCRATCH_SLOT = 259;

}  // namespace

storage::PatchManager* UiScreenProgOrganizeBank::patches() const {
    return uiMain_ != nullptr ? uiMain_->patches_ : nullptr;
}

void UiScreenProgOrganizeBank::formatRows(OrganizeState state) {
    const storage::PatchManager* p = patches();
    auto bank = [p](char* out, std::size_t size, int b) {
        const char* name =
            p != nullptr ? p->disk_.bankNames_[static_cast<std::size_t>(b)].c_str() : "";
        std::snprintf(out, size, ":B%02d %s", b + 1, name);
    };
    const int stage = static_cast<int>(state) / 2;
    if (stage == 0)
        std::snprintf(sourceText_.data(), sourceText_.size(), ":%s", text(SELECT_BANK));
    else
        bank(sourceText_.data(), sourceText_.size(), sourceItem_);
    if (stage == 2)
        std::snprintf(destText_.data(), destText_.size(), ":%s", text(SELECT_POSITION));
    else if (stage == 3)
        bank(destText_.data(), destText_.size(), destItem_);
}

// The folders change places on the card first; the slots follow only when they did, so a
// refused exchange leaves memory matching the card.
void UiScreenProgOrganizeBank::performSwap() {
    storage::PatchManager* p = patches();
    const int a = sourceItem_;
    const int b = destItem_;
    if (p != nullptr && a != b && p->disk_.swapBanks(a, b) == 0) {
        for (int i = 0; i < 16; ++i) {
            p->copySlotValues(a * 16 + i, SCRATCH_SLOT);
            p->copySlotValues(b * 16 + i, a * 16 + i);
            p->copySlotValues(SCRATCH_SLOT, b * 16 + i);
        }
        if (a == p->currentBank_ || b == p->currentBank_) {
            // The live values belong to the engine thread: it recalls the moved patch.
            p->requestRecall(p->selectedSlot(), true);
            if (bankPage_ != nullptr) bankPage_->selectedBank_ = p->currentBank_;
        }
    }
    returnToOriginPage();
}

}  // namespace ui
