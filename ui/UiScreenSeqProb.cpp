/*
 * Edits the chance values of one sequencer step through shared panel elements, with one table
 * tying each row's element to its step fields for timbre A and B. refreshValues copies the step
 * into the elements, and applyProbabilityKnobs writes back those that differ. After a change of
 * step_ or of the timbre the refresh has to come before the next apply, or the old step's values
 * would be written into the new one.
 */
#include "ui/UiScreenSeqProb.h"

#include <array>
#include <cstdio>

#include "elements/PanelState.h"
#include "sequencer/LiveWords.h"
#include "sequencer/Sequencer.h"
#include "ui/PylonUiMain.h"
#include "ui/UiStyleManager.h"
#include "ui/text/Localizer.h"

namespace ui {
namespace {

constexpr int TIMBRE_A = 63;
constexpr int TIMBRE_B = 64;
constexpr int ALL_STEPS = 578;
constexpr int STEP_TEXT = 94;

// A row: a chance knob or a range element, and the step value it stands for in timbre A and B.
struct ProbRow {
    // Exactly one of knob and range is set, along with its own pair of fields; the other pair is
    // null and must not be used. The loops below test knob to choose the pair.
    GlobalVirtualKnob PanelState::*knob;
    GlobalVirtualDiscreteRange PanelState::*range;
    float SeqStep::*chanceA;
    float SeqStep::*chanceB;
    std::int32_t SeqStep::*rangeA;
    std::int32_t SeqStep::*rangeB;
};

constexpr ProbRow chance(GlobalVirtualKnob PanelState::*knob, float SeqStep::*a,
                         float SeqStep::*b) {
    return {knob, nullptr, a, b, nullptr, nullptr};
}

constexpr ProbRow spread(GlobalVirtualDiscreteRange PanelState::*range, std::int32_t SeqStep::*a,
                         std::int32_t SeqStep::*b) {
    return {nullptr, range, nullptr, nullptr, a, b};
}

// The order here is the order of the rows on the page. The number of entries must equal ROWS: a
// missing one would be filled with null pointers and taken for a range row.
const std::array<ProbRow, UiScreenSeqProb::ROWS> PROB_ROWS = {{
    chance(&PanelState::seqNoteProb, &SeqStep::NoteProbabilityA, &SeqStep::NoteProbabilityB),
    spread(&PanelState::seqNoteProbRange, &SeqStep::NoteProbRangeA, &SeqStep::NoteProbRangeB),
    chance(&PanelState::seqGateProb, &SeqStep::GateProbabilityA, &SeqStep::GateProbabilityB),
    chance(&PanelState::seqGateLengthProb, &SeqStep::GateLengthProbabilityA,
           &SeqStep::GateLengthProbabilityB),
    spread(&PanelState::seqGateLengthProbRange, &SeqStep::GateLengthProbRangeA,
           &SeqStep::GateLengthProbRangeB),
    chance(&PanelState::seqVelocityProb, &SeqStep::VelocityProbabilityA,
           &SeqStep::VelocityProbabilityB),
    spread(&PanelState::seqVelocityProbRange, &SeqStep::VelocityProbRangeA,
           &SeqStep::VelocityProbRangeB),
}};

}  // namespace

UiScreenSeqProb::UiScreenSeqProb(const ui_screen_construction_args_t& args)
    : UiScreenMoreBase(args, TITLE_TEXT) {
    stepLabel_ = lv_label_create(screenObject_);
    styleManager_->addStyle(stepLabel_, 2);
    lv_obj_set_width(stepLabel_, 60);
    lv_obj_set_style_text_align(stepLabel_, LV_TEXT_ALIGN_CENTER, 0);
    // lv_obj_align_to places the label once and does not follow later changes, so text and width
    // are set first. The fixed width keeps shorter step numbers centred.
    lv_label_set_text(stepLabel_, "STEP64");
    lv_obj_align_to(stepLabel_, leftFrame_.canvas(), LV_ALIGN_CENTER, 0, 10);
    makeSoftButton(0, TIMBRE_A);
    makeSoftButton(1, TIMBRE_B);
    makeSoftButton(2, TITLE_TEXT);
    makeSoftButton(3, ALL_STEPS);
    pressSoftButton(2);
    pressSoftButton(0);
}

void UiScreenSeqProb::addRows(std::span<const char* const> /*rowNames*/) {
    if (panelState_ == nullptr) return;
    for (const ProbRow& row : PROB_ROWS) {
        if (row.knob != nullptr) {
            addParamRow(&(panelState_->*row.knob));
        } else {
            addParamRow(&(panelState_->*row.range));
        }
    }
}

Sequence* UiScreenSeqProb::sequence() const {
    if (uiMain_ == nullptr || uiMain_->sequencer_ == nullptr) return nullptr;
    return &uiMain_->sequencer_->currentSequence();
}

void UiScreenSeqProb::setStepLabel(int step) {
    char text[24];
    // The index counts from 0 and the display from 1, so step 0 reads "STEP1". Only the label
    // changes, not step_.
    std::snprintf(text, sizeof text, "%s%d",
                  localizer_ != nullptr ? localizer_->lookup(STEP_TEXT) : "STEP", step + 1);
    lv_label_set_text(stepLabel_, text);
}

void UiScreenSeqProb::showTimbre(bool timbreB) {
    // Set before refreshValues, which uses it to pick the A or B fields.
    timbreB_ = timbreB;
    setSoftButtonPressed(0, !timbreB);
    setSoftButtonPressed(1, timbreB);
    refreshValues();
}

// Switching this on writes nothing by itself; the other steps change only when a row is next found
// to differ from the shown step.
void UiScreenSeqProb::onSoftButton3Press() {
    allSteps_ = !allSteps_;
    setSoftButtonPressed(3, allSteps_);
}

void UiScreenSeqProb::onHide() {
    allSteps_ = false;
    setSoftButtonPressed(3, false);
    UiScreenMoreBase::onHide();
}

// Overwrites the elements without storing them first, so a turn that is to be kept must be applied
// before this call. An index outside the sequence leaves the elements as they are.
void UiScreenSeqProb::refreshValues() {
    Sequence* s = sequence();
    if (s == nullptr || panelState_ == nullptr || step_ < 0 || step_ >= SEQ_STEP_COUNT) return;
    const SeqStep& step = s->steps[static_cast<std::size_t>(step_)];
    for (const ProbRow& row : PROB_ROWS) {
        if (row.knob != nullptr) {
            (panelState_->*row.knob)
                .setUnitValue(liveLoad(step.*(timbreB_ ? row.chanceB : row.chanceA)));
        } else {
            (panelState_->*row.range)
                .setIntValue(liveLoad(step.*(timbreB_ ? row.rangeB : row.rangeA)));
        }
    }
}

// Rows are compared with the shown step alone, even with all steps on. If that step holds 0.5 and
// another 0.2, a knob at 0.5 writes nothing, while a move to 0.6 sets both to 0.6. The value
// stored is the one just read, so an unmoved row compares equal on the next pass.
void UiScreenSeqProb::applyProbabilityKnobs() {
    Sequence* s = sequence();
    if (s == nullptr || panelState_ == nullptr || step_ < 0 || step_ >= SEQ_STEP_COUNT) return;
    const SeqStep& shown = s->steps[static_cast<std::size_t>(step_)];
    // Generic over the field type, since chances are floats and ranges integers. It runs only for
    // a row that differs, so an untouched page does not mark the sequence as modified.
    auto write = [&](auto field, auto value) {
        // The router reads the chances of the step it plays meanwhile.
        if (allSteps_) {
            for (SeqStep& st : s->steps) liveStore(st.*field, value);
        } else {
            liveStore(s->steps[static_cast<std::size_t>(step_)].*field, value);
        }
        liveStore(s->modified, true);
    };
    for (const ProbRow& row : PROB_ROWS) {
        if (row.knob != nullptr) {
            float SeqStep::*field = timbreB_ ? row.chanceB : row.chanceA;
            const float value = (panelState_->*row.knob).displayValue();
            if (value != liveLoad(shown.*field)) write(field, value);
        } else {
            std::int32_t SeqStep::*field = timbreB_ ? row.rangeB : row.rangeA;
            const std::int32_t value = (panelState_->*row.range).value_;
            if (value != liveLoad(shown.*field)) write(field, value);
        }
    }
}

}  // namespace ui
