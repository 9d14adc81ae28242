// The parameter-recording screen (55): the current sequence's eight recorded-control lanes, each
// row naming the lane's control and showing its value at the step the step page selected; the
// soft buttons clear every lane, the focused lane's value or the step's values.
#pragma once

#include <array>

#include "ui/UiComponentList.h"
#include "ui/UiComponentV9Rect.h"
#include "ui/UiScreenBase.h"

class GlobalVirtualDiscreteRange;
struct Sequence;

namespace ui {

class UiScreenSeqParamRec : public UiScreenBase {
  public:
    static constexpr int LANES = 8;
    static constexpr int NO_TEXT = 38;  // "-"

    explicit UiScreenSeqParamRec(const ui_screen_construction_args_t& args);

    void update() override;
    // CLEAR ALL: frees every lane and its values in all steps.
    void onSoftButton0Press() override;
    // PARAM REC: back to the current program page.
    void onSoftButton1Press() override { onBack(); }
    // CLEAR PARAM: the focused lane's value at the shown step.
    void onSoftButton2Press() override;
    // CLEAR STEP: every lane's value at the shown step.
    void onSoftButton3Press() override;
    void redraw() override;

    lv_obj_t* nameLabel(int row) const;
    lv_obj_t* valueLabel(int row) const;
    const UiComponentV9Scroll<4, 54>& scrollBar() const { return scroll_; }
    // The lane value element of a row (the data-entry control turns the focused one).
    GlobalVirtualDiscreteRange* laneValue(int row) const;

    // The step shown; the step page writes its selected step here.
    int step_ = 0;
    // The row that last took the focus.
    int focusedLane() const { return list_.focusedIndex(); }
    // The controller numbers last named in the rows.
    std::array<int, LANES> shownLanes_{-1, -1, -1, -1, -1, -1, -1, -1};

  private:
    Sequence* sequence() const;
    int shownStep() const;
    void nameRow(int row, int lane);
    // A data-entry turn on the focused row since the last update goes into the step.
    void takeTurn(Sequence& s, int row);

    UiComponentV9Rect<256, 54> frame_;
    UiComponentV9Scroll<4, 54> scroll_;
    UiComponentList list_;
    std::array<std::array<char, 40>, LANES> names_{};
    // Each row's element value as the screen last set or saw it.
    std::array<int, LANES> lastValues_{-1, -1, -1, -1, -1, -1, -1, -1};
};

}  // namespace ui
