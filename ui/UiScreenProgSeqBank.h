// The sequence-bank page (screen 36, mode 15): the 16 sequence banks on the program buttons,
// one bank's name and sequence names; choose the bank the sequence page plays from, load a
// sequence, copy or initialise a bank, open the organiser.
#pragma once

#include <array>
#include <functional>
#include <string>

#include "ui/UiBankListView.h"
#include "ui/UiScreenBase.h"
#include "ui/UiState.h"

class PanelState;
class Sequencer;

namespace ui {

class UiScreenEditName;
class UiScreenConfirmInitSeqBank;
class UiScreenProgSaveSeq;
class UiScreenProgSeqBank;

enum class ProgSeqBankMode {
    Normal,
    InitHeldDown,
    InitingElsewhere,
    CopySelectingDest,
    CopyWaitingForConfirm
};

class UiStateSeqBankBase : public UiStateBase<UiScreenProgSeqBank> {
  public:
    using UiStateBase::UiStateBase;
    virtual void onProgStep(int /*index*/) {}
    virtual void onInitRelease() {}
    virtual void onEnter() {}
    virtual void onCopy() {}
};

class UiScreenProgSeqBank : public UiScreenProgBase,
                            public UiStateContext<UiStateSeqBankBase, ProgSeqBankMode, 5> {
  public:
    static constexpr int SCREEN_ID = 36;
    static constexpr int ROW_COUNT = UiBankListView::ROW_COUNT;
    UiScreenProgSeqBank(const ui_screen_construction_args_t& args, UiScreenProgSaveSeq& save);
    ~UiScreenProgSeqBank() override;

    void update() override;
    void onSoftButton0Press() override { renameBank(); }
    void onSoftButton1Press() override { enterMode(37, SECTION_SEQ, 16); }
    void onSoftButton2Press() override { showSeqPage(); }
    void onBack() override { showSeqPage(); }
    void onEnterPress() override { currentState()->onEnter(); }
    void onEncoderPress() override { onEnterPress(); }
    void onShow() override;
    void redraw() override;
    void onMoreButton(int /*moreButton*/) override { changeState(ProgSeqBankMode::Normal); }
    void onInitUsedElsewhere() override { changeState(ProgSeqBankMode::InitingElsewhere); }
    void onProgStepPress() override;
    void onInitPress() override { changeState(ProgSeqBankMode::InitHeldDown); }
    void onInitRelease() override { currentState()->onInitRelease(); }
    void onCopyPress() override { currentState()->onCopy(); }
    void onSavePress() override;
    void enterPage() override;
    void leavePage() override;

    // Operations the states run.
    void selectBank(int bank);
    void loadFocusedSequence();
    void runBankCopy();
    void showInitConfirmation();
    void renameBank();
    // Each program button's mode saved in the state, then mode 2 at level 0.
    void darkenProgButtons(UiStateSeqBankBase& state);
    // The bank the sequence page's buttons choose from, and the shown sequence's bank.
    int nextBank() const;
    int shownBank() const;
    PanelState* panel() const { return panelState_; }
    Sequencer* sequencer() const;
    int scrollThumbY() const { return view_.scrollThumbY(); }
    lv_obj_t* rowObject(int row) const { return view_.rowObject(row); }
    const char* rowText(int row) const { return view_.rowText(row); }
    const char* titleText() const { return view_.titleText(); }
    int focusedSequence() const { return view_.focusedRow(); }

    UiScreenProgSaveSeq& saveSeqScreen_;
    UiScreenEditName* editNameScreen_ = nullptr;
    UiScreenConfirmInitSeqBank* confirmInitSeqBankScreen_ = nullptr;
    int selectedBank_ = 0;
    int copySourceBank_ = 0;
    int copyDestBank_ = 0;
    std::function<void(std::string)> renameBankCallback_;

  private:
    UiBankListView view_;
};

}  // namespace ui
