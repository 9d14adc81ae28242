// The save-patch screen (screen 65, mode 10): choose the destination patch and bank with the
// program buttons, then name the patch on the name editor; confirming stores it there.
#pragma once

#include <array>
#include <functional>
#include <memory>
#include <string>

#include "ui/UiComponentTitledRect.h"
#include "ui/UiScreenBase.h"
#include "ui/UiState.h"

namespace ui {

class UiScreenEditName;
class UiScreenProgBank;
class UiScreenProgSavePatch;

enum class SavePatchMode { SelectToPatch, SelectToBank, EditingName };

class UiStateSavePatchBase : public UiStateBase<UiScreenProgSavePatch> {
  public:
    using UiStateBase::UiStateBase;
    virtual void onProgStep(int /*index*/) {}
    virtual void onBankButton() {}
    virtual void onPatchButton() {}
};

class UiScreenProgSavePatch : public UiScreenProgBase,
                              public UiStateContext<UiStateSavePatchBase, SavePatchMode, 3> {
  public:
    static constexpr int TITLE_TEXT = 930;  // "SAVE PATCH"
    explicit UiScreenProgSavePatch(const ui_screen_construction_args_t& args);
    ~UiScreenProgSavePatch() override;

    // What the page that opens the screen does: from and to the current patch, its shown name
    // into the editor, then the mode switch.
    void open();

    void onSoftButton0Press() override { changeState(SavePatchMode::EditingName); }
    void onEnterPress() override { changeState(SavePatchMode::EditingName); }
    void onEncoderPress() override { onEnterPress(); }
    void onSoftButton3Press() override { leave(); }
    void onBack() override { leave(); }
    void onShow() override { changeState(SavePatchMode::SelectToPatch); }
    void redraw() override;
    void showBankPage() override { currentState()->onBankButton(); }
    void showPatchPage() override { currentState()->onPatchButton(); }
    void onMoreButton(int moreButton) override;
    void onProgStepPress() override;
    void enterPage() override;
    void leavePage() override;

    // The name editor's confirm: stores the sound under the name in the destination slot.
    void save(const std::string& name);
    void showEditor();

    // Lights of one state: the lit section button and the program buttons' modes.
    void lightSection(int section);
    void setProgButtons(UiStateSavePatchBase& state, int chosen, int chosenMode, int otherMode);

    int fromPatch_ = 0;
    int fromBank_ = 0;
    int toPatch_ = 0;
    int toBank_ = 0;
    std::function<void(std::string)> savePatchCallback_;
    UiScreenEditName* editNameScreen_ = nullptr;
    UiScreenProgBank* bankPage_ = nullptr;
    const char* fromSlotText() const { return fromSlotText_.data(); }
    const char* toSlotText() const { return toSlotText_.data(); }

  private:
    void leave();
    const std::string& shownName(int bank, int patch) const;

    std::unique_ptr<UiComponentTitledRect> box_;
    lv_obj_t* fromLabel_ = nullptr;
    lv_obj_t* toLabel_ = nullptr;
    std::array<lv_obj_t*, 4> valueLabels_{};  // FROM slot, FROM name, TO slot, TO name
    std::array<char, 18> fromSlotText_{};
    std::array<char, 18> toSlotText_{};
};

}  // namespace ui
