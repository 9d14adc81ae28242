// The sequence organiser (screen 33, mode 12): exchanges two stored sequences; SEQ BANK
// switches between picking sequences and picking their banks.
#pragma once

#include "ui/UiScreenProgOrganizeBase.h"

class Sequencer;

namespace ui {

class UiScreenProgOrganizeSeq : public UiScreenProgOrganizeBase {
  public:
    static constexpr int TITLE_TEXT = 925;  // "ORGANIZE SEQ"
    explicit UiScreenProgOrganizeSeq(const ui_screen_construction_args_t& args);

    void onSoftButton2Press() override;
    Origin origin() const override { return {29, 4, SECTION_SEQ}; }
    void initBanksOnShow() override;
    void showLevel(bool bankLevel) override { setSoftButton2Pressed(bankLevel); }
    void performSwap() override;
    void formatRows(OrganizeState state) override;

  private:
    Sequencer* sequencer() const;
};

}  // namespace ui
