/*
 * Supplies the sequence variant of the organise dialogue: its row texts, a level toggle on soft
 * button 2 and the exchange. Both banks start at the sequencer's current one, and the base's
 * states then fill in the picks. performSwap hands the same four numbers to the library and, on
 * success, to the sequencer as a command. Without a sequencer the exchange is skipped, but the
 * screen still returns to its origin page.
 */
#include "ui/UiScreenProgOrganizeSeq.h"

#include <cstdio>
#include <string>

#include "sequencer/Sequencer.h"
#include "ui/PylonUiMain.h"
#include "ui/UiSeqNames.h"

namespace ui {
namespace {

constexpr int SELECT_SEQUENCE = 927;  // "SELECT A SEQUENCE"
constexpr int SELECT_BANK = 922;      // "SELECT A BANK"
constexpr int SELECT_POSITION = 921;  // "SELECT A NEW POSITION"
constexpr int SELECT_NEW_BANK = 928;  // "SELECT A NEW BANK"

}  // namespace

UiScreenProgOrganizeSeq::UiScreenProgOrganizeSeq(const ui_screen_construction_args_t& args)
    : UiScreenProgOrganizeBase(args, TITLE_TEXT, organizeStates()) {
    makeSoftButton(2, 479);  // "SEQ BANK"
    pressSoftButton2();
}

Sequencer* UiScreenProgOrganizeSeq::sequencer() const {
    return uiMain_ != nullptr ? uiMain_->sequencer_ : nullptr;
}

void UiScreenProgOrganizeSeq::onSoftButton2Press() {
    // Even states are at item level. The state change ends up in showLevel, which sets the
    // button's pressed look, so it isn't set here.
    if (static_cast<int>(currentIndex()) % 2 == 0)
        toBankLevel();
    else
        toItemLevel();
}

void UiScreenProgOrganizeSeq::initBanksOnShow() {
    if (const Sequencer* s = sequencer()) sourceBank_ = destBank_ = s->currentBank();
}

void UiScreenProgOrganizeSeq::formatRows(OrganizeState state) {
    auto item = [this](char* out, std::size_t size, int bank, int seq) {
        // The string is held in a local so that c_str() stays valid during the formatting. Numbers
        // are shown from one: bank 0, sequence 4 gives ":B01:S05 " and the name, cut to fit the
        // buffer.
        const std::string name = uiMain_ != nullptr ? sequenceName(*uiMain_, bank, seq) : "";
        std::snprintf(out, size, ":B%02d:S%02d %s", bank + 1, seq + 1, name.c_str());
    };
    const int stage = static_cast<int>(state) / 2;
    const bool bankLevel = static_cast<int>(state) % 2 == 1;
    if (stage == 0)
        std::snprintf(sourceText_.data(), sourceText_.size(), ":B%02d:%s", sourceBank_ + 1,
                      text(bankLevel ? SELECT_BANK : SELECT_SEQUENCE));
    else
        item(sourceText_.data(), sourceText_.size(), sourceBank_, sourceItem_);
    // Stages 0 and 1 leave destText_ alone, as the destination row is hidden then.
    if (stage == 2)
        std::snprintf(destText_.data(), destText_.size(), ":B%02d:%s", destBank_ + 1,
                      text(bankLevel ? SELECT_NEW_BANK : SELECT_POSITION));
    else if (stage == 3)
        item(destText_.data(), destText_.size(), destBank_, destItem_);
}

// The card first, with the library's own exchange; the sequencer then exchanges the live
// records. A refused file exchange changes neither, so the card and memory stay together.
void UiScreenProgOrganizeSeq::performSwap() {
    Sequencer* s = sequencer();
    if (s != nullptr &&
        s->seqManager().library_.swapItems(sourceBank_, sourceItem_, destBank_, destItem_) == 0) {
        if (uiMain_ != nullptr) takeCurrentSequenceName(*uiMain_);
        s->postCommand(SeqCommand::SwapSequences, {sourceBank_, sourceItem_, destBank_, destItem_});
    }
    returnToOriginPage();
}

}  // namespace ui
