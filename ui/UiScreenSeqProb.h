// The step probability page (50): the seven chance values of the step the step page selected,
// for timbre A or B, as rows the data-entry control edits; the step page's probability pass
// writes a changed row back into the step, or into every step with ALL STEPS on.
#pragma once

#include <span>

#include "ui/UiScreenMoreBase.h"

struct SeqStep;
struct Sequence;

namespace ui {

class UiScreenSeqProb : public UiScreenMoreBase {
  public:
    static constexpr int TITLE_TEXT = 550;  // "PROB"
    static constexpr int ROWS = 7;

    explicit UiScreenSeqProb(const ui_screen_construction_args_t& args);

    // TIMBRE A / TIMBRE B: the rows show the other timbre's values of the same step.
    void onSoftButton0Press() override { showTimbre(false); }
    void onSoftButton1Press() override { showTimbre(true); }
    // PROB: back to the current program page.
    void onSoftButton2Press() override { onBack(); }
    // ALL STEPS: a changed row goes into every step while it is on.
    void onSoftButton3Press() override;
    void onHide() override;

    // The rows' elements take step step_'s values of the shown timbre.
    void refreshValues();
    // The rows' values that differ from step step_'s go into the step (or every step).
    void applyProbabilityKnobs();
    // The step label's "STEP<n>" for a step index.
    void setStepLabel(int step);

    int step_ = 0;
    bool allSteps_ = false;
    bool timbreB_ = false;
    lv_obj_t* stepLabel_ = nullptr;

  protected:
    void addRows(std::span<const char* const> rowNames) override;

  private:
    void showTimbre(bool timbreB);
    Sequence* sequence() const;
};

}  // namespace ui
