#include "ui/UiScreenConfirmInitSeqBank.h"

#include <memory>

#include "sequencer/LiveWords.h"
#include "sequencer/Sequencer.h"
#include "ui/PylonUiMain.h"

namespace ui {

UiScreenConfirmInitSeqBank::UiScreenConfirmInitSeqBank(const ui_screen_construction_args_t& args)
    : UiScreenConfirmInitBankBase(args, InitBankTexts{
                                            948,  // "INITIALIZE SEQ BANK"
                                            950,  // "WARNING! THIS WILL OVERWRITE\nSEQ BANK"
                                            952,  // "ARE YOU SURE?"
                                            479,  // "SEQ BANK"
                                        }) {}

Sequencer* UiScreenConfirmInitSeqBank::sequencer() const {
    return uiMain_ != nullptr ? uiMain_->sequencer_ : nullptr;
}

const char* UiScreenConfirmInitSeqBank::bankName(int bank) const {
    Sequencer* s = sequencer();
    return s != nullptr ? s->seqManager().library_.bankNames_[bank].c_str() : "";
}

// The bank's stored sequences go first; the live ones follow. The current sequence is played by
// the router thread, so it is replaced there, with its saved state.
void UiScreenConfirmInitSeqBank::runInit() {
    const int bank = bankToInit_;
    Sequencer* s = sequencer();
    if (s != nullptr && bank >= 0 && bank < 16) {
        s->seqManager().library_.initBank(bank);
        const bool current = bank == s->currentBank();
        auto& sequences = s->banks()[static_cast<std::size_t>(bank)].sequences;
        // Word by word: a chain may play these on the router thread meanwhile.
        const auto empty = std::make_unique<Sequence>();
        for (int i = 0; i < static_cast<int>(sequences.size()); ++i) {
            if (current && i == s->currentSeq()) continue;
            liveCopy(sequences[static_cast<std::size_t>(i)], *empty);
        }
        if (current) {
            if (uiMain_ != nullptr) uiMain_->sequenceName_.set(SEQUENCE_LIBRARY.defaultItemName);
            s->preparedSequence() = Sequence{};
            s->postCommand(SeqCommand::PasteAsSaved);
        }
    }
    showHomePage();
}

}  // namespace ui
