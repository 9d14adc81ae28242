#include "ui/UiScreenProgOrganizeSeqBank.h"

#include <cstdio>
#include <string>

#include "sequencer/Sequencer.h"
#include "ui/PylonUiMain.h"
#include "ui/UiSeqNames.h"

namespace ui {
namespace {

constexpr int SELECT_BANK = 922;      // "SELECT A BANK"
constexpr int SELECT_POSITION = 921;  // "SELECT A NEW POSITION"

}  // namespace

Sequencer* UiScreenProgOrganizeSeqBank::sequencer() const {
    return uiMain_ != nullptr ? uiMain_->sequencer_ : nullptr;
}

void UiScreenProgOrganizeSeqBank::formatRows(OrganizeState state) {
    auto bank = [this](char* out, std::size_t size, int b) {
        const std::string name = uiMain_ != nullptr ? sequenceBankName(*uiMain_, b) : "";
        std::snprintf(out, size, ":B%02d %s", b + 1, name.c_str());
    };
    const int stage = static_cast<int>(state) / 2;
    if (stage == 0)
        std::snprintf(sourceText_.data(), sourceText_.size(), ":%s", text(SELECT_BANK));
    else
        bank(sourceText_.data(), sourceText_.size(), sourceItem_);
    // The destination row names the previous destination bank while a new one is picked.
    if (stage == 2)
        std::snprintf(destText_.data(), destText_.size(), ":B%02d %s", destItem_ + 1,
                      text(SELECT_POSITION));
    else if (stage == 3)
        bank(destText_.data(), destText_.size(), destItem_);
}

// The bank folders change places on the card first; only then the live banks, their
// sequences and chains, in the sequencer's thread.
void UiScreenProgOrganizeSeqBank::performSwap() {
    Sequencer* s = sequencer();
    if (s != nullptr && s->seqManager().library_.swapBanks(sourceItem_, destItem_) == 0) {
        if (uiMain_ != nullptr) takeCurrentSequenceName(*uiMain_);
        s->postCommand(SeqCommand::SwapBanks, {sourceItem_, 0, destItem_, 0});
    }
    returnToOriginPage();
}

}  // namespace ui
