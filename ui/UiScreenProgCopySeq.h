// The copy-sequence screen (screen 34, mode 13): the shown sequence copied onto another slot of
// the same or another bank, chosen with the program buttons. The sequencer loads the
// destination with the source's content as an unsaved edit; nothing is written to the card.
#pragma once

#include <array>
#include <memory>
#include <string>

#include "ui/UiComponentTitledRect.h"
#include "ui/UiScreenBase.h"
#include "ui/UiState.h"

class Sequencer;

namespace ui {

class UiScreenProgCopySeq;

enum class CopySeqMode { WaitingOnFirstToSeq, SelectNewToSeq, SelectToBank };

class UiStateCopySeqBase : public UiStateBase<UiScreenProgCopySeq> {
  public:
    using UiStateBase::UiStateBase;
    virtual void onProgStep(int /*index*/) {}
    virtual void onConfirm() {}
    virtual void onSeqBank() {}
};

class UiScreenProgCopySeq : public UiScreenProgBase,
                            public UiStateContext<UiStateCopySeqBase, CopySeqMode, 3> {
  public:
    static constexpr int SCREEN_ID = 34;
    static constexpr int MODE = 13;

    explicit UiScreenProgCopySeq(const ui_screen_construction_args_t& args);

    // Source and destination both become (bank, sequence); the opener calls it.
    void setSource(int bank, int sequence);

    void onSoftButton0Press() override { currentState()->onConfirm(); }
    void onSoftButton2Press() override { currentState()->onSeqBank(); }
    void onSoftButton3Press() override { cancel(); }
    void onBack() override { cancel(); }
    void onEnterPress() override { currentState()->onConfirm(); }
    void onEncoderPress() override { currentState()->onConfirm(); }
    void onShow() override { changeState(CopySeqMode::WaitingOnFirstToSeq); }
    void redraw() override;
    void onMoreButton(int moreButton) override;
    void onProgStepPress() override;
    void enterPage() override;
    void leavePage() override;

    // Posts the copy, then back to the sequence page.
    void runCopy();
    // Back to the sequence page in mode 4; nothing is copied.
    void cancel();
    // The labels of the chosen positions shown (or the prompt alone) and filled in.
    void showChoice(bool shown);

    PanelState* panelState() const { return panelState_; }
    const char* sourceText() const { return sourceText_.data(); }
    const char* destText() const { return destText_.data(); }
    std::string sourceNameText() const { return lv_label_get_text(sourceName_); }
    std::string destNameText() const { return lv_label_get_text(destName_); }
    bool promptShown() const { return !lv_obj_has_flag(promptLabel_, LV_OBJ_FLAG_HIDDEN); }

    int sourceSequence_ = 0;
    int sourceBank_ = 0;
    int destSequence_ = 0;
    int destBank_ = 0;

  private:
    Sequencer* sequencer() const;

    std::unique_ptr<UiComponentTitledRect> box_;
    lv_obj_t* promptLabel_ = nullptr;
    lv_obj_t* fromLabel_ = nullptr;
    lv_obj_t* toLabel_ = nullptr;
    lv_obj_t* sourcePosition_ = nullptr;
    lv_obj_t* sourceName_ = nullptr;
    lv_obj_t* destPosition_ = nullptr;
    lv_obj_t* destName_ = nullptr;
    std::array<char, 18> sourceText_{};
    std::array<char, 18> destText_{};
    std::string sourceNameText_;
    std::string destNameText_;
};

}  // namespace ui
