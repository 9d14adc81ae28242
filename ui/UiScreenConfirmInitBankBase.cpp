/*
 * Asks two questions in turn on one message label, with one state object for each. Confirming in
 * the first state moves to the second, and confirming there calls the subclass's runInit. The
 * states differ in the wording they request and in what a confirm does; they share the handling of
 * the INIT light. redraw lets the current state format messageText_ before the label is given that
 * buffer.
 */
#include "ui/UiScreenConfirmInitBankBase.h"

#include <cstdio>

#include "elements/PanelState.h"
#include "ui/PylonUiMain.h"
#include "ui/text/Localizer.h"

namespace ui {
namespace {

constexpr int STEADY = 2;

class Confirm : public UiStateInitBankBase {
  public:
    using UiStateInitBankBase::UiStateInitBankBase;
    void message() override { screen_->formatMessage(false); }
    void onConfirm() override { screen_->changeState(ConfirmInitBankState::DoubleConfirm); }
};

class DoubleConfirm : public UiStateInitBankBase {
  public:
    using UiStateInitBankBase::UiStateInitBankBase;
    void message() override { screen_->formatMessage(true); }
    void onConfirm() override { screen_->runInit(); }
};

}  // namespace

void UiStateInitBankBase::enter() {
    if (PanelState* panel = screen_->panel()) {
        // The mode and the level are set separately, and exit clears only the level; the mode is
        // left to restoreLedModes.
        setLedMode(panel->panelInitButton, STEADY);
        panel->panelInitButton.ledLevel_ = 127;
    }
}

void UiStateInitBankBase::exit() {
    if (PanelState* panel = screen_->panel()) panel->panelInitButton.ledLevel_ = 0;
}

UiScreenConfirmInitBankBase::UiScreenConfirmInitBankBase(const ui_screen_construction_args_t& args,
                                                         InitBankTexts texts)
    : UiScreenBase(args),
      texts_(texts),
      box_(std::make_unique<UiComponentTitledRect>(localizer_, styleManager_, screenObject_)) {
    setState(ConfirmInitBankState::Confirm, std::make_unique<Confirm>(this));
    setState(ConfirmInitBankState::DoubleConfirm, std::make_unique<DoubleConfirm>(this));
    messageLabel_ = box_->makeMessageLabel();
    // The label keeps this pointer and makes no copy, so the buffer has to live as long as the
    // label shows it.
    lv_label_set_text_static(messageLabel_, messageText_.data());
}

UiScreenConfirmInitBankBase::~UiScreenConfirmInitBankBase() = default;

void UiScreenConfirmInitBankBase::onHide() {
    // The screen can be left from either question, so whichever state is current is closed here.
    currentState()->exit();
    currentState()->restoreLedModes();
}

void UiScreenConfirmInitBankBase::formatMessage(bool secondQuestion) {
    auto text = [this](int id) { return localizer_ != nullptr ? localizer_->lookup(id) : ""; };
    // An index outside 0 to 15 falls back to bank 0, which the message shows as 01.
    const int bank = bankToInit_ >= 0 && bankToInit_ < 16 ? bankToInit_ : 0;
    const char* name = bankName(bank);
    if (secondQuestion) {
        // For bank 4 named PADS the second line is the bank's word followed by 05 (PADS). snprintf
        // cuts a message that does not fit the buffer and still terminates it.
        std::snprintf(messageText_.data(), messageText_.size(), "%s\n%s %02d (%s)",
                      text(texts_.sure), text(texts_.bankWord), bank + 1, name);
    } else {
        std::snprintf(messageText_.data(), messageText_.size(), "%s %02d (%s)",
                      text(texts_.warning), bank + 1, name);
    }
}

void UiScreenConfirmInitBankBase::redraw() {
    lv_label_set_text_static(box_->titleLabel(),
                             localizer_ != nullptr ? localizer_->lookup(texts_.title) : "");
    currentState()->message();
    // The pointer is the same as before, but setting it again makes LVGL lay out the newly written
    // text.
    lv_label_set_text_static(messageLabel_, messageText_.data());
    lv_obj_align(messageLabel_, LV_ALIGN_TOP_MID, 0, 24);
}

void UiScreenConfirmInitBankBase::showHomePage() {
    if (uiMain_ != nullptr) uiMain_->showScreen(homeScreenForMode(uiMain_->currentMode()));
}

}  // namespace ui
