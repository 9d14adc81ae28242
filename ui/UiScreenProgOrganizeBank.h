// The bank organiser (screen 64, mode 9): exchanges two patch banks.
#pragma once

#include "ui/UiScreenProgOrganizeBase.h"

namespace storage {
class PatchManager;
}

namespace ui {

class UiScreenProgOrganizeBank : public UiScreenProgOrganizeBase {
  public:
    static constexpr int TITLE_TEXT = 924;  // "ORGANIZE BANK"
    explicit UiScreenProgOrganizeBank(const ui_screen_construction_args_t& args)
        : UiScreenProgOrganizeBase(args, TITLE_TEXT, organizeStates()) {}

    Origin origin() const override { return {25, 0, SECTION_BANK}; }
    // With no bank level, each step press lands in sourceItem_ or destItem_, so those two hold
    // bank numbers 0 to 15 here. The states with odd values are never entered and sourceBank_ and
    // destBank_ play no part.
    bool hasBankLevel() const override { return false; }
    void performSwap() override;
    void formatRows(OrganizeState state) override;

  private:
    storage::PatchManager* patches() const;
};

}  // namespace ui
