#include "ui/UiScreenProgOrganizePatch.h"

#include <cstdio>

#include "storage/PatchManager.h"
#include "ui/PylonUiMain.h"
#include "ui/UiScreenProgModMap.h"
#include "ui/UiScreenProgPages.h"

namespace ui {
namespace {

constexpr int SELECT_PATCH = 936;     // "SELECT A PATCH"
constexpr int SELECT_BANK = 922;      // "SELECT A BANK"
constexpr int SELECT_POSITION = 921;  // "SELECT A NEW POSITION"
constexpr int SELECT_NEW_BANK = 928;  // "SELECT A NEW BANK"

bool bankLevel(OrganizeState s) {
    return static_cast<int>(s) % 2 == 1;
}

}  // namespace

storage::PatchManager* UiScreenProgOrganizePatch::patches() const {
    return uiMain_ != nullptr ? uiMain_->patches_ : nullptr;
}

// The bank button picks banks; pressed while a bank is picked it opens the bank page.
void UiScreenProgOrganizePatch::showBankPage() {
    if (bankLevel(currentIndex()))
        UiScreenProgBase::showBankPage();
    else
        toBankLevel();
}

void UiScreenProgOrganizePatch::showPatchPage() {
    if (bankLevel(currentIndex()))
        toItemLevel();
    else
        UiScreenProgBase::showPatchPage();
}

void UiScreenProgOrganizePatch::initBanksOnShow() {
    if (const storage::PatchManager* p = patches()) sourceBank_ = destBank_ = p->currentBank_;
}

void UiScreenProgOrganizePatch::showLevel(bool bankLevel) {
    if (uiMain_ != nullptr) uiMain_->setPageLeds(bankLevel ? SECTION_BANK : SECTION_PATCH);
}

void UiScreenProgOrganizePatch::formatRows(OrganizeState state) {
    const storage::PatchManager* p = patches();
    auto item = [p](char* out, std::size_t size, int bank, int patch) {
        const char* name =
            p != nullptr ? p->workingNames_[static_cast<std::size_t>(bank * 16 + patch)].c_str()
                         : "";
        std::snprintf(out, size, ":B%02d:P%02d %s", bank + 1, patch + 1, name);
    };
    const int stage = static_cast<int>(state) / 2;
    const bool bank = bankLevel(state);
    if (stage == 0)
        std::snprintf(sourceText_.data(), sourceText_.size(), ":B%02d:%s", sourceBank_ + 1,
                      text(bank ? SELECT_BANK : SELECT_PATCH));
    else
        item(sourceText_.data(), sourceText_.size(), sourceBank_, sourceItem_);
    if (stage == 2)
        std::snprintf(destText_.data(), destText_.size(), ":B%02d:%s", destBank_ + 1,
                      text(bank ? SELECT_NEW_BANK : SELECT_POSITION));
    else if (stage == 3)
        item(destText_.data(), destText_.size(), destBank_, destItem_);
}

// The library's exchange moves the files first and leaves everything as it was when that
// fails; the current patch is recalled when it was one of the two.
void UiScreenProgOrganizePatch::performSwap() {
    storage::PatchManager* p = patches();
    if (p != nullptr && p->swapPatches(sourceBank_, sourceItem_, destBank_, destItem_) == 1 &&
        bankPage_ != nullptr) {
        bankPage_->selectedBank_ = p->currentBank_;
    }
    // The mod map page starts again at its first slot, whichever patches moved.
    if (uiMain_ != nullptr && uiMain_->modMapPage_ != nullptr) uiMain_->modMapPage_->selectSlot(0);
    returnToOriginPage();
}

}  // namespace ui
