// The init-bank confirmation (screen 41): asks twice, then every patch of the bank becomes the
// initial patch, the bank's files go and the bank takes its two-digit default name.
#pragma once

#include "ui/UiScreenConfirmInitBankBase.h"

namespace ui {

class UiScreenConfirmInitBank : public UiScreenConfirmInitBankBase {
  public:
    static constexpr int INITIAL_SLOT = 258;
    explicit UiScreenConfirmInitBank(const ui_screen_construction_args_t& args);

    void runInit() override;

  protected:
    const char* bankName(int bank) const override;
};

}  // namespace ui
