// The init-bank confirmation (screen 41): asks twice, then every patch of the bank becomes the
// initial patch, the bank's files go and the bank takes its two-digit default name.
#pragma once

#include <array>
#include <memory>

#include "ui/UiComponentTitledRect.h"
#include "ui/UiScreenBase.h"
#include "ui/UiState.h"

class PanelState;

namespace ui {

class UiScreenConfirmInitBank;

enum class ConfirmInitBankState { Confirm, DoubleConfirm };

class UiStateInitBankBase : public UiStateBase<UiScreenConfirmInitBank> {
  public:
    using UiStateBase::UiStateBase;
    void enter() override;
    void exit() override;
    virtual void message() = 0;
    virtual void onConfirm() = 0;
};

class UiScreenConfirmInitBank
    : public UiScreenBase,
      public UiStateContext<UiStateInitBankBase, ConfirmInitBankState, 2> {
  public:
    static constexpr int INITIAL_SLOT = 258;
    explicit UiScreenConfirmInitBank(const ui_screen_construction_args_t& args);
    ~UiScreenConfirmInitBank() override;

    void onSoftButton0Press() override { currentState()->onConfirm(); }
    void onSoftButton3Press() override { showHomePage(); }
    void onEnterPress() override { currentState()->onConfirm(); }
    void onEncoderPress() override { onEnterPress(); }
    void onShow() override { changeState(ConfirmInitBankState::Confirm); }
    void onHide() override;
    void redraw() override;

    void runInit();
    void showHomePage();
    // Formats the state's message from a text id (and, for the second question, the word).
    void formatMessage(bool secondQuestion);
    PanelState* panel() const { return panelState_; }
    const char* messageText() const { return messageText_.data(); }

    int bankToInit_ = 0;

  private:
    std::unique_ptr<UiComponentTitledRect> box_;
    lv_obj_t* messageLabel_ = nullptr;
    std::array<char, 68> messageText_{};
};

}  // namespace ui
