// The patch organiser (screen 63, mode 8): exchanges two stored patches; the bank button picks
// their banks, the patch button returns to picking patches.
#pragma once

#include "ui/UiScreenProgOrganizeBase.h"

namespace storage {
class PatchManager;
}

namespace ui {

class UiScreenProgOrganizePatch : public UiScreenProgOrganizeBase {
  public:
    static constexpr int TITLE_TEXT = 923;  // "ORGANIZE PATCH"
    explicit UiScreenProgOrganizePatch(const ui_screen_construction_args_t& args)
        : UiScreenProgOrganizeBase(args, TITLE_TEXT, organizeStates()) {}

    void showBankPage() override;
    void showPatchPage() override;
    Origin origin() const override { return {26, 1, SECTION_PATCH}; }
    void initBanksOnShow() override;
    void showLevel(bool bankLevel) override;
    void performSwap() override;
    void formatRows(OrganizeState state) override;

  private:
    storage::PatchManager* patches() const;
};

}  // namespace ui
