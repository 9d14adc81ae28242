// The save-sequence screen (screen 35, mode 14): a destination sequence and bank chosen with
// the program/step buttons, the name edited, and the shown sequence stored there.
#pragma once

#include <array>
#include <functional>
#include <memory>
#include <string>

#include "ui/UiComponentTitledRect.h"
#include "ui/UiScreenBase.h"
#include "ui/UiState.h"

class Sequencer;

namespace ui {

class UiScreenEditName;
class UiScreenProgSaveSeq;

enum class SaveSeqMode { SelectToSeq, SelectToBank, EditingName };

class UiStateSaveSeqBase : public UiStateBase<UiScreenProgSaveSeq> {
  public:
    using UiStateBase::UiStateBase;
    virtual void onProgStepPress(int /*button*/) {}
    virtual void onSeqButton() {}
    virtual void onSoftButton2() {}
};

class UiScreenProgSaveSeq : public UiScreenProgBase,
                            public UiStateContext<UiStateSaveSeqBase, SaveSeqMode, 3> {
  public:
    static constexpr int SCREEN = 35;
    static constexpr int MODE = 14;
    static constexpr int NAME_LENGTH = 12;

    explicit UiScreenProgSaveSeq(const ui_screen_construction_args_t& args);

    // Opens the screen on the shown sequence from the current mode page (the save button of
    // the sequence, sequence-bank and step pages).
    void open();
    // The stored name of (bank, sequence): the loaded sequence's own name for the current one.
    std::string sequenceName(int bank, int sequence) const;
    // Renames the destination, stores the source there and makes it the current sequence, then
    // returns to the sequence page.
    void save(const std::string& name);
    // Back to the sequence page in mode 4; nothing is written.
    void cancel();

    void onSoftButton0Press() override { changeState(SaveSeqMode::EditingName); }
    void onEnterPress() override { changeState(SaveSeqMode::EditingName); }
    void onEncoderPress() override { changeState(SaveSeqMode::EditingName); }
    void onSoftButton2Press() override { currentState()->onSoftButton2(); }
    void onSoftButton3Press() override { cancel(); }
    void onBack() override { cancel(); }
    void onShow() override { changeState(SaveSeqMode::SelectToSeq); }
    void redraw() override;
    void showSeqPage() override { currentState()->onSeqButton(); }
    void onMoreButton(int moreButton) override;
    void onProgStepPress() override;
    void enterPage() override;
    void leavePage() override;

    Sequencer* sequencer() const;
    PanelState* panelState() const { return panelState_; }
    PylonUiMain* uiMain() const { return uiMain_; }
    lv_obj_t* destNameLabel() const { return destName_; }
    lv_obj_t* destPositionLabel() const { return destPosition_; }

    UiScreenEditName* editNameScreen_ = nullptr;
    std::function<void(std::string)> saveCallback_;
    int sourceSequence_ = 0;
    int sourceBank_ = 0;
    int destSequence_ = 0;
    int destBank_ = 0;
    std::array<char, 18> sourceText_{};
    std::array<char, 18> destText_{};
    // The name the editor starts from (kept while the editor takes it).
    std::string nameToEdit_;

  private:
    std::unique_ptr<UiComponentTitledRect> box_;
    lv_obj_t* fromLabel_ = nullptr;
    lv_obj_t* toLabel_ = nullptr;
    lv_obj_t* sourcePosition_ = nullptr;
    lv_obj_t* sourceName_ = nullptr;
    lv_obj_t* destPosition_ = nullptr;
    lv_obj_t* destName_ = nullptr;
    std::string sourceNameText_;
    std::string destNameText_;
};

}  // namespace ui
