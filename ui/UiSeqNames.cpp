/*
 * Finds the display names of sequences and banks, preferring the shared live name for the current
 * sequence and giving an empty string when there is no sequencer or an index lies outside 0 to 15.
 */
#include "ui/UiSeqNames.h"

#include "sequencer/Sequencer.h"
#include "ui/PylonUiMain.h"

namespace ui {
namespace {

bool valid(int index) {
    return index >= 0 && index < 16;
}

}  // namespace

std::string sequenceName(const PylonUiMain& ui, int bank, int sequence) {
    Sequencer* s = ui.sequencer_;
    if (s == nullptr || !valid(bank) || !valid(sequence)) return {};
    if (bank == s->currentBank() && sequence == s->currentSeq()) {
        char name[SharedText::CAPACITY];
        ui.sequenceName_.get(name, sizeof name);
        // An empty live name falls through to the library's stored name.
        if (name[0] != '\0') return name;
    }
    return s->seqManager()
        .library_.itemNames_[static_cast<std::size_t>(bank)][static_cast<std::size_t>(sequence)];
}

std::string sequenceBankName(const PylonUiMain& ui, int bank) {
    if (ui.sequencer_ == nullptr || !valid(bank)) return {};
    return ui.sequencer_->seqManager().library_.bankNames_[static_cast<std::size_t>(bank)];
}

// Uses the sequencer's current position directly, without the range check above.
void takeCurrentSequenceName(PylonUiMain& ui) {
    Sequencer* s = ui.sequencer_;
    if (s == nullptr) return;
    const auto& names = s->seqManager().library_.itemNames_;
    ui.sequenceName_.set(
        names[static_cast<std::size_t>(s->currentBank())][static_cast<std::size_t>(s->currentSeq())]
            .c_str());
}

}  // namespace ui
