// The init-sequence-bank confirmation (screen 46): asks twice, then every sequence of the bank
// becomes the default sequence, the bank's files go and the bank takes its two-digit name.
#pragma once

#include "ui/UiScreenConfirmInitBankBase.h"

class Sequencer;

namespace ui {

class UiScreenConfirmInitSeqBank : public UiScreenConfirmInitBankBase {
  public:
    explicit UiScreenConfirmInitSeqBank(const ui_screen_construction_args_t& args);

    void runInit() override;

  protected:
    const char* bankName(int bank) const override;

  private:
    Sequencer* sequencer() const;
};

}  // namespace ui
