// The timbre arrangement page (screen 67): timbre A from one timbre of a library patch, timbre
// B from one timbre of another, the globals from the current patch; loaded as an unsaved edit.
#pragma once

#include <array>
#include <memory>

#include "ui/UiComponentList.h"
#include "ui/UiComponentV9Rect.h"
#include "ui/UiScreenBase.h"
#include "ui/UiState.h"

class PanelState;
class PylonSoundengine;

namespace ui {

class UiScreenArrangement;

enum class ArrangementState { SelectDestTimbreToChange, SelectSourceTimbre };

class UiStateArrangementBase : public UiStateBase<UiScreenArrangement> {
  public:
    using UiStateBase::UiStateBase;
    virtual void update() {}
    virtual void onEnter() {}
    virtual void onSoftButton0() {}
    virtual void onSoftButton1() {}
    virtual void onBack() {}
};

class UiScreenArrangement : public UiScreenBase,
                            public UiStateContext<UiStateArrangementBase, ArrangementState, 2> {
  public:
    static constexpr int SLOTS = 256;
    static constexpr int SCRATCH_SLOT = 259;
    explicit UiScreenArrangement(const ui_screen_construction_args_t& args);
    ~UiScreenArrangement() override;

    void update() override { currentState()->update(); }
    void onSoftButton0Press() override { currentState()->onSoftButton0(); }
    void onSoftButton1Press() override { currentState()->onSoftButton1(); }
    void onSoftButton2Press() override { leave(); }
    void onSoftButton3Press() override { leave(); }
    void onEnterPress() override { currentState()->onEnter(); }
    void onEncoderPress() override { onEnterPress(); }
    void onBack() override { currentState()->onBack(); }
    void onShow() override;
    void onHide() override;
    void redraw() override;

    // Operations the states run.
    void leave();
    void buildAndLoad();
    void chooseFocusedRow();
    void toggleFocusedSource();
    // Group 0 the two headers, 1 list A, 2 list B; the encoder follows.
    void useGroup(int which);
    void showSoftButton(int index, bool shown);
    // The chosen rows of both lists: focused in their lists, the one not browsed marked.
    void focusChosenRows();
    void markChosenRow(int timbre, bool marked);
    void placeMarkers();
    void placeThumb();
    void showMarker(int timbre, bool shown);
    void focusHeader(int timbre);
    int focusedHeader() const;
    int chosenSlot(int timbre) const { return choiceBank_[timbre] * 16 + choicePatch_[timbre]; }
    UiComponentList& list(int timbre) { return timbre == 0 ? *listA_ : *listB_; }
    PanelState* panel() const { return panelState_; }
    PylonSoundengine* engine() const { return engine_; }

    int destTimbre_ = 0;
    std::array<int, 2> choicePatch_{};
    std::array<int, 2> choiceBank_{};
    std::array<int, 2> choiceTimbre_{0, 1};

  private:
    void reset();

    UiComponentV9Rect<128, 12> headerFrameA_;
    UiComponentV9Rect<123, 41> listFrameA_;
    UiComponentV9Scroll<4, 41> scrollA_;
    UiComponentV9Rect<127, 12> headerFrameB_;
    UiComponentV9Rect<122, 41> listFrameB_;
    UiComponentV9Scroll<4, 41> scrollB_;
    std::array<lv_obj_t*, 2> headerBars_{};
    std::array<lv_obj_t*, 2> headerLabels_{};
    std::array<lv_group_t*, 3> groups_{};
    std::unique_ptr<UiComponentList> listA_;
    std::unique_ptr<UiComponentList> listB_;
    std::unique_ptr<UiComponentV9SmallRect<119, 10>> markerA_;
    std::unique_ptr<UiComponentV9SmallRect<118, 10>> markerB_;
    std::array<std::array<char, 32>, SLOTS> rowText_{};
};

}  // namespace ui
