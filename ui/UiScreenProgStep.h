// The step page (screen 30, mode 5): the selected step's eight note slots in six edit fields,
// the page of steps on the program/step buttons with the chase light, and the page's modes.
#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <memory>

#include <lvgl.h>

#include "sequencer/SequenceRecords.h"

#include "ui/UiComponentV9Rect.h"
#include "ui/UiComponentV9Value.h"
#include "ui/UiScreenBase.h"
#include "ui/UiState.h"

class GlobalVirtualEndlessKnob;
class Sequencer;

namespace ui {

class UiScreenProgSaveSeq;
class UiScreenProgStep;
class UiScreenSeqParamRec;
class UiScreenSeqProb;

enum class ProgStepMode {
    Normal,
    InitHeldDown,
    InitingElsewhere,
    CopyHeld,
    CopySelectingDest,
    CopyWaitingForConfirm,
    CopyRangeSelectingDest,
    CopyRangeWaitingForConfirm
};

class UiStateStepBase : public UiStateBase<UiScreenProgStep> {
  public:
    using UiStateBase::UiStateBase;
    virtual void onProgStepPress(int /*button*/) {}
    virtual void onProgStepRelease(int /*button*/) {}
    virtual void onCopyPress() {}
    virtual void onCopyRelease() {}
    virtual void onEnterRelease() {}
    virtual void onInitRelease() {}
    virtual void onPagePlus() {}
    virtual void onPageMinus() {}
    virtual void onBack() {}
};

class UiScreenProgStep : public UiScreenProgBase,
                         public UiStateContext<UiStateStepBase, ProgStepMode, 8> {
  public:
    static constexpr int SLOTS = 8;
    static constexpr int FIELDS = 6;
    enum Field { STEP, NOTE, GATE, VEL, TIME, TIMBRE };
    static constexpr int COIN_TOSS_LANE = 6;

    UiScreenProgStep(const ui_screen_construction_args_t& args, UiScreenProgSaveSeq& save);
    ~UiScreenProgStep() override;

    // --- Screen slots ---
    void update() override;
    void onSoftButton0Press() override;
    void onSoftButton1Press() override;
    void onSoftButton2Press() override;
    void onSoftButton3Press() override;
    void onEnterRelease() override;
    void onEncoderRelease() override { onEnterRelease(); }
    void onBack() override;
    void onShow() override;
    void onHide() override { changeState(ProgStepMode::Normal); }
    void redraw() override;
    void onSeqChaseLight() override;
    void onInitUsedElsewhere() override { changeState(ProgStepMode::InitingElsewhere); }
    void onProgStepPress() override;
    void onProgStepRelease() override;
    void onInitPress() override;
    void onInitRelease() override;
    void onCopyPress() override { currentState()->onCopyPress(); }
    void onCopyRelease() override { currentState()->onCopyRelease(); }
    void onSavePress() override;
    void onPageIncPress() override { currentState()->onPagePlus(); }
    void onPageDecPress() override { currentState()->onPageMinus(); }
    void onCompare(bool pressed) override;
    void enterPage() override;
    void leavePage() override;
    void updatePage() override;

    // --- Operations of the modes ---
    void selectStep(int step);
    void focusSlotWidget(int slot);
    void markSlotWidget(int slot, bool marked);
    void resetSlotSelection();
    void relabelSoftButtons();
    // The focus event again for the object the page's group focuses.
    void refocus(bool refocusing);
    // Makes field group k the group the encoder drives.
    void useGroup(int k);
    // The current sequence, or null without a sequencer.
    Sequence* sequence() const;
    Sequencer* sequencer() const;
    // The lane the page shows of a step (0..63).
    std::array<SeqNote, 8>* lane(int step) const;
    bool coinTossShown() const { return subPage_ == COIN_TOSS_LANE; }
    // The sequence's last step index (15 without a sequencer).
    int lastStep() const;
    // After a note edit while not recording the running copy is not taken again.
    void noteStepEdited();
    // Sends a length edit (kind 1..4) on the UI-to-router queue.
    void sendLengthEdit(int kind);
    // The widget of the current field in a slot (the note widget for STEP).
    UiComponentV9ValueBase& slotWidget(int slot);
    GlobalVirtualEndlessKnob* fieldKnob(int field) const;
    void setTimeGrid();
    void showSubScreen(int subPage, int screen);

    PanelState* panelState() const { return panelState_; }
    PylonUiMain* uiMain() const { return uiMain_; }
    PylonSoundengine* engine() const { return engine_; }

    // --- Focus handlers ---
    void onFieldFocused(int field);
    void onFieldDefocused(int field);
    void onSlotFocused(int field, int slot);

    UiScreenProgSaveSeq& saveSeqScreen_;
    UiScreenSeqProb* probScreen_ = nullptr;
    UiScreenSeqParamRec* paramRecScreen_ = nullptr;

    UiComponentV9Rect<58, 16> headerFrame0_;
    UiComponentV9Rect<37, 16> headerFrame1_;
    UiComponentV9Rect<37, 16> headerFrame2_;
    UiComponentV9Rect<29, 16> headerFrame3_;
    UiComponentV9Rect<37, 16> headerFrame4_;
    UiComponentV9Rect<53, 16> headerFrame5_;
    std::array<lv_obj_t*, FIELDS> headerCells_{};
    std::array<lv_obj_t*, FIELDS> headerLabels_{};
    std::array<std::unique_ptr<UiComponentV9Rect<32, 37>>, SLOTS> columnFrames_;
    std::array<std::unique_ptr<UiComponentV9ValueNote>, SLOTS> noteWidgets_;
    std::array<std::unique_ptr<UiComponentV9ValueBar>, SLOTS> gateWidgets_;
    std::array<std::unique_ptr<UiComponentV9ValueBar>, SLOTS> velocityWidgets_;
    std::array<std::unique_ptr<UiComponentV9ValueTimeOfs>, SLOTS> timeWidgets_;
    std::array<std::unique_ptr<UiComponentV9ValueTimbre>, SLOTS> timbreWidgets_;
    lv_obj_t* timeRuler_ = nullptr;

    int subPage_ = 0;
    int editField_ = 0;
    int focusedSlot_ = 0;
    int anchorSlot_ = 0;
    std::uint8_t selectedSlots_ = 0xff;
    bool refocusing_ = false;
    bool slotSelectMode_ = false;
    // Read by the chase light in the engine thread.
    std::atomic<int> selectedStep_{0};
    std::atomic<int> stepPage_{0};
    bool redrawAll_ = false;
    int blinkCount_ = 0;
    bool blinkOn_ = false;
    // Written by the modes (pump), read by the chase light (engine thread).
    std::atomic<bool> chaseLightOn_{false};
    // Written by the engine thread's chase light, read by the pump's leave page too.
    std::atomic<int> chaseLed_{0};
    std::atomic<int> selectedLed_{0};
    bool shiftLabels_ = false;
    int copySourceStep_ = 0;
    int copyStepCount_ = 0;
    int copyDestStep_ = 0;
    // The button of the last press, for the release that ends step entry.
    int pressedButton_ = -1;
    std::array<lv_group_t*, FIELDS> fieldGroups_{};

  private:
    struct FocusRecord {
        UiScreenProgStep* page;
        int field;
        int slot;  // -1 for a header cell
    };
    void buildHeader();
    void buildRuler();
    void buildColumns();
    // Focus handlers go on once every object exists: adding to a group focuses its first
    // object at once.
    void bindFocusEvents();
    void drawColumn(int slot, const SeqNote& note);
    void drawTime(int slot, const SeqNote& note);
    void showFieldWidgets();
    void turnKnob();
    void applyTurn(int d, float total);
    static void focusEvent(lv_event_t* e);
    static void defocusEvent(lv_event_t* e);

    std::array<FocusRecord, FIELDS> headerRecords_{};
    std::array<std::array<FocusRecord, SLOTS>, FIELDS> slotRecords_{};
    std::array<std::uint8_t, 2 * 26 * 2> tickImageData_{};
    lv_img_dsc_t tickImage_{};
};

}  // namespace ui
