// The sequence-bank organiser (screen 37, mode 16): exchanges two sequence banks.
#pragma once

#include "ui/UiScreenProgOrganizeBase.h"

class Sequencer;

namespace ui {

class UiScreenProgOrganizeSeqBank : public UiScreenProgOrganizeBase {
  public:
    static constexpr int TITLE_TEXT = 926;  // "ORGANIZE SEQ BANK"
    explicit UiScreenProgOrganizeSeqBank(const ui_screen_construction_args_t& args)
        : UiScreenProgOrganizeBase(args, TITLE_TEXT, organizeStates()) {}

    Origin origin() const override { return {36, 15, SECTION_SEQ}; }
    bool hasBankLevel() const override { return false; }
    void performSwap() override;
    void formatRows(OrganizeState state) override;

  private:
    Sequencer* sequencer() const;
};

}  // namespace ui
