#include "ui/UiScreenSeqSettings.h"

#include <array>

#include "elements/PanelState.h"
#include "sequencer/LiveWords.h"
#include "sequencer/Sequencer.h"
#include "ui/PylonUiMain.h"

namespace ui {
namespace {

constexpr int SETTINGS = 552;

// The rows that show a sequence value as a position of a list of values.
struct IndexRow {
    GlobalVirtualIncDec PanelState::*element;
    std::int32_t Sequence::*field;
    int offset;  // subtracted from the stored value
};

const std::array<IndexRow, 5> INDEX_ROWS = {{
    {&PanelState::seqDirection, &Sequence::Direction, 0},
    {&PanelState::seqScale, &Sequence::Scale, 0},
    {&PanelState::seqRoot, &Sequence::ScaleRoot, SEQ_SCALE_ROOT_MIN},
    {&PanelState::seqTimeQuant, &Sequence::PostTimeQtzMode, 0},
    {&PanelState::seqClockDivType, &Sequence::ClockDivType, 0},
}};

}  // namespace

UiScreenSeqSettings::UiScreenSeqSettings(const ui_screen_construction_args_t& args)
    : UiScreenMoreBase(args, TITLE_TEXT) {
    makeSoftButton(3, SETTINGS);
    pressSoftButton(3);
}

// Each row's element takes the sequence's value as a change the engine hands back; the
// sequencer takes an unchanged value as no edit.
void UiScreenSeqSettings::onShow() {
    if (panelState_ == nullptr || uiMain_ == nullptr || uiMain_->sequencer_ == nullptr) return;
    const Sequence& s = uiMain_->sequencer_->currentSequence();
    PanelState& p = *panelState_;
    const int steps = liveLoad(s.Length) + 1;
    if (p.seqLength.value_ != steps) p.seqLength.setIntValue(steps);
    for (const IndexRow& row : INDEX_ROWS) {
        GlobalVirtualIncDec& e = p.*row.element;
        // setIndex keeps the index of a value outside the list and sets the position anyway.
        e.setIndex(liveLoad(s.*row.field) - row.offset);
    }
    p.seqSwing.setUnitValue(liveLoad(s.Swing) * 0.5f + 0.5f);
    p.seqNoteProbRangePolarity.setState(liveLoad(s.NoteProbUnipolar) ? 1 : 0);
    list().refreshAll();
}

}  // namespace ui
