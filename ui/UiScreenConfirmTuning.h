// The three confirmations before a tuning, an automatic calibration or both: each asks "are you
// sure", then whether the instrument has cooled, showing the voice temperature, before it starts.
#pragma once

#include <array>
#include <memory>
#include <string>

#include "ui/UiComponentTitledRect.h"
#include "ui/UiScreenBase.h"
#include "ui/UiState.h"

namespace ui {

class UiScreenTuning;
class UiScreenConfirmTuningBase;

enum class ConfirmTuningState : int { AreYouSure = 0, Confirm = 1 };

// One question of the dialog. The screen forwards its update, redraw and confirm input here, and
// the state acts back on the screen through screen_.
class UiStateConfirmTuningBase : public UiStateBase<UiScreenConfirmTuningBase> {
  public:
    using UiStateBase::UiStateBase;
    // Empty by default, so the first question shows no temperature.
    virtual void update() {}
    virtual void redraw() = 0;
    // CONFIRM, enter or the encoder's push.
    virtual void confirm() = 0;
};

class UiStateConfirmTuningAreYouSure : public UiStateConfirmTuningBase {
  public:
    using UiStateConfirmTuningBase::UiStateConfirmTuningBase;
    void redraw() override;
    void confirm() override;
};

class UiStateConfirmTuningConfirm : public UiStateConfirmTuningBase {
  public:
    using UiStateConfirmTuningBase::UiStateConfirmTuningBase;
    void update() override;
    void redraw() override;
    void confirm() override;
};

// Common part of the three dialogs: a subclass supplies the title and duration texts and start().
// The context is sized for two states, one for each value of ConfirmTuningState, and the
// constructor fills both.
class UiScreenConfirmTuningBase
    : public UiScreenBase,
      public UiStateContext<UiStateConfirmTuningBase, ConfirmTuningState, 2u> {
  public:
    // Screen id that CANCEL leads to from either question.
    static constexpr int TUNING_MENU = 61;
    // Size of prompt_ and also of the buffer in which the second question is composed, so a prompt
    // that fits there is not cut again by setPrompt().
    static constexpr int TEXT_SIZE = 128;

    UiScreenConfirmTuningBase(const ui_screen_construction_args_t& args, int titleTextId,
                              int durationTextId);
    int titleTextId() const { return titleTextId_; }
    int durationTextId() const { return durationTextId_; }

    void update() override { currentState()->update(); }
    void redraw() override;
    void onSoftButton0Press() override { currentState()->confirm(); }
    void onEnterPress() override { currentState()->confirm(); }
    void onEncoderPress() override { currentState()->confirm(); }
    void onSoftButton3Press() override;
    // Each showing begins at the first question, even if the dialog was left at the second.
    void onShow() override { changeState(ConfirmTuningState::AreYouSure); }
    void onHide() override { currentState()->exit(); }
    // What CONFIRM starts once both questions are answered.
    virtual void start() = 0;

    // The states' texts.
    void setPrompt(const char* text);
    void showTemperature();
    // Points into body_, so it holds only until the next setPrompt() or showTemperature() assigns
    // that string.
    const char* bodyText() const { return body_.c_str(); }
    const char* text(int id) const;
    // May be null: start() then shows the tuning screen without setting its flags.
    UiScreenTuning* tuningScreen_ = nullptr;

  protected:
    void showScreen(int id);

  private:
    std::unique_ptr<UiComponentTitledRect> frame_;
    int titleTextId_;
    int durationTextId_;
    std::array<char, TEXT_SIZE> prompt_{};
    std::array<char, 48> temperature_{};
    std::string body_;
    lv_obj_t* bodyLabel_ = nullptr;
};

class UiScreenConfirmTuning : public UiScreenConfirmTuningBase {
  public:
    explicit UiScreenConfirmTuning(const ui_screen_construction_args_t& args)
        : UiScreenConfirmTuningBase(args, 1014, 1019) {}
    void start() override;
};

// Does not use tuningScreen_: its start() only switches the screen.
class UiScreenConfirmAutocal : public UiScreenConfirmTuningBase {
  public:
    explicit UiScreenConfirmAutocal(const ui_screen_construction_args_t& args)
        : UiScreenConfirmTuningBase(args, 1015, 1020) {}
    void start() override;
};

// Differs from UiScreenConfirmTuning in its texts and in setting calibrateAfter_.
class UiScreenConfirmTuneAndCal : public UiScreenConfirmTuningBase {
  public:
    explicit UiScreenConfirmTuneAndCal(const ui_screen_construction_args_t& args)
        : UiScreenConfirmTuningBase(args, 1016, 1021) {}
    void start() override;
};

}  // namespace ui
