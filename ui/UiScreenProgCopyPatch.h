// The copy-patch screen (screen 66, mode 11): a stored patch, or one timbre of it, copied onto
// another patch (or timbre) as an unsaved edit of the destination. Twelve states lead from
// the source through patch or timbre to the destination and the confirm.
#pragma once

#include <array>
#include <memory>

#include "ui/UiComponentTitledRect.h"
#include "ui/UiScreenBase.h"
#include "ui/UiState.h"

class GlobalPanelToggle;
class PanelState;

namespace ui {

class UiScreenProgBank;
class UiScreenProgCopyPatch;

// The order matters: the states are compared by number, the constructor casts 0 to 11 to them, and
// the table in onBack() is indexed by them. The timbre states must stay last, and a new state also
// needs the count of 12 changed in the screen's base class and constructor.
enum class CopyPatchState {
    SelectSourcePatch,
    SelectSourceBank,
    SelectPatchOrTimbre,
    SelectDestinationPatchForPatch,
    SelectDestinationBankForPatch,
    ReadyToConfirmPatchCopy,
    ReadyToConfirmPatchCopySelectBank,
    SelectDestinationPatchForTimbre,
    SelectDestinationBankForTimbre,
    SelectDestinationTimbre,
    ReadyToConfirmTimbreCopy,
    ReadyToConfirmTimbreCopySelectBank
};

// One class for all the states. It holds no picks of its own, only its index; the picks live in
// the screen and so survive a change of state.
class UiStateCopyPatchBase : public UiStateBase<UiScreenProgCopyPatch> {
  public:
    UiStateCopyPatchBase(UiScreenProgCopyPatch* screen, CopyPatchState index)
        : UiStateBase(screen), index_(index) {}
    void enter() override;
    void onProgStep(int index);
    void onBankButton();
    void onPatchButton();
    void onSoftButton(int button);
    void onBack();
    CopyPatchState index() const { return index_; }

  private:
    void lightProgButtons(bool (*dark)(const UiScreenProgCopyPatch&, int));
    void blink(GlobalPanelToggle& button);
    void offerTimbres(bool confirm);

    CopyPatchState index_;
};

class UiScreenProgCopyPatch : public UiScreenProgBase,
                              public UiStateContext<UiStateCopyPatchBase, CopyPatchState, 12> {
  public:
    explicit UiScreenProgCopyPatch(const ui_screen_construction_args_t& args);
    ~UiScreenProgCopyPatch() override;

    // The patch page's copy: source and destination at the current patch, the first state
    // entered afresh, then the mode switch.
    void open();

    void onSoftButton0Press() override { currentState()->onSoftButton(0); }
    void onSoftButton1Press() override { currentState()->onSoftButton(1); }
    void onSoftButton2Press() override { currentState()->onSoftButton(2); }
    // CANCEL works alike in every state, so it does not go through the state machine.
    void onSoftButton3Press() override { leave(); }
    void onBack() override { currentState()->onBack(); }
    void redraw() override;
    // While this screen is up, the bank and patch page buttons switch what the program buttons
    // pick instead of opening those pages.
    void showBankPage() override { currentState()->onBankButton(); }
    void showPatchPage() override { currentState()->onPatchButton(); }
    void onProgStepPress() override;
    void onMoreButton(int moreButton) override;
    void enterPage() override;
    void leavePage() override;

    void leave();
    void copyPatch();
    void copyTimbre();
    void go(CopyPatchState next) { changeState(next); }
    // Compares the slot only. For a timbre copy this may be true, provided the timbres differ.
    bool destinationIsSource() const {
        return destPatch_ == sourcePatch_ && destBank_ == sourceBank_;
    }
    void showSoftButton(int index, bool shown);
    void lightSection(int section);
    PanelState* panel() const { return panelState_; }

    // Points into a member buffer that the next redraw() overwrites.
    const char* fromText() const { return fromText_.data(); }
    const char* toText() const { return toText_.data(); }
    const char* timbreText() const { return timbreText_.data(); }

    UiScreenProgBank* bankPage_ = nullptr;
    // Banks and patches count from 0 and are shown from 1, so sourceBank_ 1 with sourcePatch_ 4
    // reads B02:P05.
    int sourcePatch_ = 0;
    int sourceBank_ = 0;
    int destPatch_ = 0;
    int destBank_ = 0;
    // 0 is timbre A and 1 is timbre B.
    int sourceTimbre_ = 0;
    int destTimbre_ = 1;

  private:
    void finish();

    std::unique_ptr<UiComponentTitledRect> titleRect_;
    // The labels keep pointers to these buffers, so they must be members and not locals of
    // redraw(). Longer text is cut to 63 characters.
    std::array<char, 64> fromText_{};
    std::array<char, 64> toText_{};
    // Room for three characters and the terminator, as in "A>B".
    std::array<char, 4> timbreText_{};
    lv_obj_t* fromLabel_ = nullptr;
    lv_obj_t* fromValueLabel_ = nullptr;
    lv_obj_t* toLabel_ = nullptr;
    lv_obj_t* toValueLabel_ = nullptr;
    lv_obj_t* timbreLabel_ = nullptr;
};

}  // namespace ui
