// The init-sequence-bank confirmation (screen 46): asks twice, then every sequence of the bank
// becomes the default sequence, the bank's files go and the bank takes its two-digit name.
#pragma once

#include <array>
#include <memory>

#include "ui/UiComponentTitledRect.h"
#include "ui/UiScreenBase.h"
#include "ui/UiState.h"

class PanelState;
class Sequencer;

namespace ui {

class UiScreenConfirmInitSeqBank;

enum class ConfirmInitSeqBankState { Confirm, DoubleConfirm };

class UiStateInitSeqBankBase : public UiStateBase<UiScreenConfirmInitSeqBank> {
  public:
    using UiStateBase::UiStateBase;
    void enter() override;
    void exit() override;
    virtual void message() = 0;
    virtual void onConfirm() = 0;
};

class UiScreenConfirmInitSeqBank
    : public UiScreenBase,
      public UiStateContext<UiStateInitSeqBankBase, ConfirmInitSeqBankState, 2> {
  public:
    explicit UiScreenConfirmInitSeqBank(const ui_screen_construction_args_t& args);
    ~UiScreenConfirmInitSeqBank() override;

    void onSoftButton0Press() override { currentState()->onConfirm(); }
    void onSoftButton3Press() override { showHomePage(); }
    void onEnterPress() override { currentState()->onConfirm(); }
    void onEncoderPress() override { onEnterPress(); }
    void onShow() override { changeState(ConfirmInitSeqBankState::Confirm); }
    void onHide() override;
    void redraw() override;

    void runInit();
    void showHomePage();
    void formatMessage(bool secondQuestion);
    PanelState* panel() const { return panelState_; }
    const char* messageText() const { return messageText_.data(); }

    int bankToInit_ = 0;

  private:
    Sequencer* sequencer() const;
    std::unique_ptr<UiComponentTitledRect> box_;
    lv_obj_t* messageLabel_ = nullptr;
    std::array<char, 64> messageText_{};
};

}  // namespace ui
