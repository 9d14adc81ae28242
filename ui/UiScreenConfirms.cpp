#include "ui/UiScreenConfirms.h"

namespace ui {

UiScreenConfirmInitSeqBank::UiScreenConfirmInitSeqBank(const ui_screen_construction_args_t& args)
    : UiScreenBase(args) {
    setState(ConfirmInitSeqBankState::FirstAsk, std::make_unique<UiStateInitSeqBankBase>(this));
    setState(ConfirmInitSeqBankState::SecondAsk, std::make_unique<UiStateInitSeqBankBase>(this));
}

}  // namespace ui
