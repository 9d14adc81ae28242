#include "ui/UiScreenConfirms.h"

namespace ui {

UiScreenConfirmInitBank::UiScreenConfirmInitBank(const ui_screen_construction_args_t& args)
    : UiScreenBase(args) {
    setState(ConfirmInitBankState::FirstAsk, std::make_unique<UiStateInitBankBase>(this));
    setState(ConfirmInitBankState::SecondAsk, std::make_unique<UiStateInitBankBase>(this));
}

UiScreenConfirmInitSeqBank::UiScreenConfirmInitSeqBank(const ui_screen_construction_args_t& args)
    : UiScreenBase(args) {
    setState(ConfirmInitSeqBankState::FirstAsk, std::make_unique<UiStateInitSeqBankBase>(this));
    setState(ConfirmInitSeqBankState::SecondAsk, std::make_unique<UiStateInitSeqBankBase>(this));
}

}  // namespace ui
