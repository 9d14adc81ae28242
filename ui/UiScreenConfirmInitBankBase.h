// The two-question confirmation before a bank is initialised: the bank's number and name, asked
// twice, with INIT lit; the patch and sequence libraries each say what their bank init does.
#pragma once

#include <array>
#include <memory>

#include "ui/UiComponentTitledRect.h"
#include "ui/UiScreenBase.h"
#include "ui/UiState.h"

class PanelState;

namespace ui {

class UiScreenConfirmInitBankBase;

enum class ConfirmInitBankState { Confirm, DoubleConfirm };

class UiStateInitBankBase : public UiStateBase<UiScreenConfirmInitBankBase> {
  public:
    using UiStateBase::UiStateBase;
    void enter() override;
    void exit() override;
    virtual void message() = 0;
    virtual void onConfirm() = 0;
};

// Text ids of the screen's title, the first question, the second question and the bank's word.
struct InitBankTexts {
    int title;
    int warning;
    int sure;
    int bankWord;
};

class UiScreenConfirmInitBankBase
    : public UiScreenBase,
      public UiStateContext<UiStateInitBankBase, ConfirmInitBankState, 2> {
  public:
    UiScreenConfirmInitBankBase(const ui_screen_construction_args_t& args, InitBankTexts texts);
    ~UiScreenConfirmInitBankBase() override;

    void onSoftButton0Press() override { currentState()->onConfirm(); }
    void onSoftButton3Press() override { showHomePage(); }
    void onEnterPress() override { currentState()->onConfirm(); }
    void onEncoderPress() override { onEnterPress(); }
    void onShow() override { changeState(ConfirmInitBankState::Confirm); }
    void onHide() override;
    void redraw() override;

    virtual void runInit() = 0;
    void showHomePage();
    // Formats the state's message (and, for the second question, the bank's word).
    void formatMessage(bool secondQuestion);
    PanelState* panel() const { return panelState_; }
    const char* messageText() const { return messageText_.data(); }

    int bankToInit_ = 0;

  protected:
    // The stored name of bank 0..15, or "" without a library.
    virtual const char* bankName(int bank) const = 0;

  private:
    InitBankTexts texts_;
    std::unique_ptr<UiComponentTitledRect> box_;
    lv_obj_t* messageLabel_ = nullptr;
    std::array<char, 68> messageText_{};
};

}  // namespace ui
