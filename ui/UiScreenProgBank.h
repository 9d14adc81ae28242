// The bank page (screen 25, mode 0): the 16 patch banks on the program buttons, one bank's
// name and patch names; load a patch, rename, copy or initialise a bank, save, compare.
#pragma once

#include <array>
#include <functional>
#include <memory>
#include <string>

#include "ui/UiBankListView.h"
#include "ui/UiScreenBase.h"
#include "ui/UiState.h"

namespace ui {

class UiScreenEditName;
class UiScreenConfirmInitBank;
class UiScreenProgBank;
class UiScreenProgSavePatch;

enum class ProgBankMode {
    Normal,
    InitHeldDown,
    InitingElsewhere,
    CopySelectingDest,
    CopyWaitingForConfirm
};

class UiStateBankBase : public UiStateBase<UiScreenProgBank> {
  public:
    using UiStateBase::UiStateBase;
    virtual void onProgStep(int /*index*/) {}
    virtual void onInitRelease() {}
    virtual void onEnter() {}
    virtual void onCopy() {}
    virtual void onBack() {}
};

class UiScreenProgBank : public UiScreenProgBase,
                         public UiStateContext<UiStateBankBase, ProgBankMode, 5> {
  public:
    static constexpr int ROW_COUNT = UiBankListView::ROW_COUNT;
    UiScreenProgBank(const ui_screen_construction_args_t& args, UiScreenProgSavePatch& save);
    ~UiScreenProgBank() override;
    // A bank operation is under way while the machine is out of its first state.
    bool pendingOperation() const { return currentIndex() != ProgBankMode::Normal; }

    void update() override;
    void onSoftButton0Press() override { renameBank(); }
    void onSoftButton1Press() override { enterMode(64, SECTION_BANK, 9); }
    void onEnterPress() override { currentState()->onEnter(); }
    void onEncoderPress() override { onEnterPress(); }
    void onBack() override { currentState()->onBack(); }
    void onShow() override;
    void onHide() override { changeState(ProgBankMode::Normal); }
    void redraw() override;
    void onInitUsedElsewhere() override { changeState(ProgBankMode::InitingElsewhere); }
    void onProgStepPress() override;
    void onInitPress() override { changeState(ProgBankMode::InitHeldDown); }
    void onInitRelease() override { currentState()->onInitRelease(); }
    void onCopyPress() override { currentState()->onCopy(); }
    void onSavePress() override;
    void onCompare(bool pressed) override;
    void enterPage() override;
    void leavePage() override;
    void updatePage() override;

    // Operations the states run.
    void loadFocusedPatch();
    void copyBank();
    void showInitConfirmation();
    void renameBank();
    // The 16 program buttons: each one's mode saved in the state, then mode 2 at level 0, and
    // the listed buttons given their own mode.
    void darkenProgButtons(UiStateBankBase& state);
    int currentBank() const;
    PanelState* panel() const { return panelState_; }
    int scrollThumbY() const { return view_.scrollThumbY(); }
    lv_obj_t* rowObject(int row) const { return view_.rowObject(row); }
    int focusedPatch() const { return view_.focusedRow(); }

    UiScreenProgSavePatch& savePatchScreen_;
    UiScreenEditName* editNameScreen_ = nullptr;
    UiScreenConfirmInitBank* confirmInitBankScreen_ = nullptr;
    // The bank under the cursor; the pump writes it with a program change (pump thread).
    int selectedBank_ = 0;
    int copySourceBank_ = 0;
    int copyDestBank_ = 0;
    bool pageActive_ = false;
    bool refreshRequest_ = false;
    std::function<void(std::string)> renameBankCallback_;

  private:
    void serveProgStep();

    UiBankListView view_;
};

}  // namespace ui
