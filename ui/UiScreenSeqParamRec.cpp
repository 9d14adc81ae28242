/*
 * Keeps eight list rows and the current sequence's recorded values in step with each other, in
 * both directions. Each update first stores a turn of a row's panel element into the shown step,
 * then loads the element and the labels back from that step. The soft buttons therefore change
 * only the sequence, and the next update shows the result. In the sequence -1 stands for a free
 * lane and for a step without a value.
 */
#include "ui/UiScreenSeqParamRec.h"

#include <algorithm>
#include <cstdio>
#include <string_view>

#include "elements/MiscElements.h"
#include "elements/PanelState.h"
#include "sequencer/LiveWords.h"
#include "sequencer/Sequencer.h"
#include "ui/PylonUiMain.h"
#include "ui/UiStyleManager.h"
#include "ui/text/Localizer.h"

namespace ui {
namespace {

constexpr int CLEAR_ALL = 62;
constexpr int PARAM_REC = 551;
constexpr int CLEAR_PARAM = 60;
constexpr int CLEAR_STEP = 61;
// The 15-pixel thumb travels 38 pixels over the eight rows.
constexpr int THUMB_TRAVEL = 38;

}  // namespace

UiScreenSeqParamRec::UiScreenSeqParamRec(const ui_screen_construction_args_t& args)
    : UiScreenBase(args),
      frame_(screenObject_),
      scroll_(screenObject_),
      list_(localizer_, styleManager_, engine_, screenObject_, group_) {
    frame_.setPos(0, 0);
    scroll_.placeAtRightEdge();
    lv_obj_set_size(list_.container(), 248, 50);
    lv_obj_set_pos(list_.container(), 2, 2);
    for (int i = 0; i < LANES; ++i) {
        BaseElement* element = laneValue(i);
        // Without a panel the list stays empty, and the loops in redraw and update, which run to
        // rowCount(), then never ask for a missing element.
        if (element == nullptr) break;
        list_.addCustomTextParam(element, names_[static_cast<std::size_t>(i)].data(), [] {});
        lv_label_set_long_mode(nameLabel(i), LV_LABEL_LONG_SCROLL_CIRCULAR);
        lv_label_set_long_mode(valueLabel(i), LV_LABEL_LONG_SCROLL_CIRCULAR);
    }
    defaultFocus_ = list_.rowObject(0);
    makeSoftButton(0, CLEAR_ALL);
    makeSoftButton(1, PARAM_REC);
    makeSoftButton(2, CLEAR_PARAM);
    makeSoftButton(3, CLEAR_STEP);
    pressSoftButton(1);
    redraw();
}

GlobalVirtualDiscreteRange* UiScreenSeqParamRec::laneValue(int row) const {
    if (panelState_ == nullptr || row < 0 || row >= LANES) return nullptr;
    return &panelState_->seqParamLaneValue[static_cast<std::size_t>(row)];
}

lv_obj_t* UiScreenSeqParamRec::nameLabel(int row) const {
    auto* r = dynamic_cast<UiComponentListParamBase*>(list_.row(row));
    return r != nullptr ? r->nameLabel() : nullptr;
}

lv_obj_t* UiScreenSeqParamRec::valueLabel(int row) const {
    auto* r = dynamic_cast<UiComponentListParamBase*>(list_.row(row));
    return r != nullptr ? r->valueLabel() : nullptr;
}

// Looked up again on each call and not stored, so the screen follows a change of the current
// sequence at the next update.
Sequence* UiScreenSeqParamRec::sequence() const {
    if (uiMain_ == nullptr || uiMain_->sequencer_ == nullptr) return nullptr;
    return &uiMain_->sequencer_->currentSequence();
}

// step_ is a public field set from outside; the clamp keeps it a valid index into steps.
int UiScreenSeqParamRec::shownStep() const {
    return std::clamp(step_, 0, SEQ_STEP_COUNT - 1);
}

// "%d %s": the lane number and the name of the control it records, "-" for a free lane or a
// controller number no control answers to.
void UiScreenSeqParamRec::nameRow(int row, int lane) {
    const char* name = localizer_ != nullptr ? localizer_->lookup(NO_TEXT) : "-";
    if (lane >= 0 && panelState_ != nullptr) {
        const auto it = panelState_->midiControllerMap_.find(lane);
        if (it != panelState_->midiControllerMap_.end() && it->second != nullptr)
            name = it->second->displayName();
    }
    auto& text = names_[static_cast<std::size_t>(row)];
    // Lanes count from 1 on the display, so row 0 reads "1 ...". A name too long for the
    // 40-character buffer is cut.
    std::snprintf(text.data(), text.size(), "%d %s", row + 1, name);
    if (lv_obj_t* label = nameLabel(row)) lv_label_set_text(label, text.data());
}

void UiScreenSeqParamRec::redraw() {
    Sequence* s = sequence();
    for (int i = 0; i < list_.rowCount(); ++i) {
        const auto n = static_cast<std::size_t>(i);
        const int lane = s != nullptr ? liveLoad(s->ParamRecordLane[n]) : shownLanes_[n];
        nameRow(i, lane);
    }
}

// A turn is recognised by the element differing from lastValues_, not from the step. When the step
// changes from one holding 64 to one holding 20, element and last value are both still 64, so
// nothing is written and update then loads 20. A turn on a free lane is not stored, and update
// sets the element back.
void UiScreenSeqParamRec::takeTurn(Sequence& s, int row) {
    const auto n = static_cast<std::size_t>(row);
    GlobalVirtualDiscreteRange* element = laneValue(row);
    const int turned = element->value_;
    if (turned == lastValues_[n] || liveLoad(s.ParamRecordLane[n]) < 0) return;
    liveStore(s.steps[static_cast<std::size_t>(shownStep())].ParamRecord[n],
              std::clamp(turned, -1, 127));
    liveStore(s.modified, true);
}

void UiScreenSeqParamRec::update() {
    Sequence* s = sequence();
    if (s == nullptr) return;
    const auto& values = s->steps[static_cast<std::size_t>(shownStep())].ParamRecord;
    for (int i = 0; i < list_.rowCount(); ++i) {
        const auto n = static_cast<std::size_t>(i);
        // This must come before the element is loaded from the step below, which would overwrite
        // the turn. The value read afterwards already includes it: a turn from 64 to 65 is stored,
        // read back as 65 and shown in the same pass.
        takeTurn(*s, i);
        const int lane = liveLoad(s->ParamRecordLane[n]);
        const int v = liveLoad(values[n]);
        if (lane != shownLanes_[n]) {
            shownLanes_[n] = lane;
            nameRow(i, lane);
        }
        // The row's element follows the step, so a turn starts from the value shown.
        GlobalVirtualDiscreteRange* element = laneValue(i);
        if (element->value_ != std::max(v, -1)) element->setIntValue(std::max(v, -1));
        // Takes what the element really holds after the load, since the next takeTurn compares
        // against it.
        lastValues_[n] = element->value_;
        char text[16];
        if (v < 0) {
            std::snprintf(text, sizeof text, "%s",
                          localizer_ != nullptr ? localizer_->lookup(NO_TEXT) : "-");
        } else {
            std::snprintf(text, sizeof text, "%d", v);
        }
        if (std::string_view(lv_label_get_text(valueLabel(i))) != text)
            lv_label_set_text(valueLabel(i), text);
    }
    // Integer division maps rows 0..7 to 0..38: row 3 gives 114 / 7 = 16 and the last row exactly
    // 38.
    const int y = focusedLane() * THUMB_TRAVEL / (LANES - 1);
    if (y != scroll_.thumbY()) scroll_.setThumbY(y);
}

void UiScreenSeqParamRec::onSoftButton0Press() {
    Sequence* s = sequence();
    if (s == nullptr) return;
    for (int i = 0; i < LANES; ++i) {
        const auto n = static_cast<std::size_t>(i);
        // Free lanes are skipped, so a sequence with no lane in use is not marked as modified.
        if (liveLoad(s->ParamRecordLane[n]) == -1) continue;
        for (SeqStep& st : s->steps) liveStore(st.ParamRecord[n], -1);
        liveStore(s->ParamRecordLane[n], -1);
        liveStore(s->modified, true);
    }
}

void UiScreenSeqParamRec::onSoftButton2Press() {
    Sequence* s = sequence();
    if (s == nullptr) return;
    // The clamp keeps the index inside ParamRecord whatever row the list reports.
    const int lane = std::clamp(focusedLane(), 0, LANES - 1);
    liveStore(
        s->steps[static_cast<std::size_t>(shownStep())].ParamRecord[static_cast<std::size_t>(lane)],
        -1);
    liveStore(s->modified, true);
}

void UiScreenSeqParamRec::onSoftButton3Press() {
    Sequence* s = sequence();
    if (s == nullptr) return;
    // Only the values of this step go; the lanes keep their controller numbers and the other steps
    // their values.
    for (std::int32_t& v : s->steps[static_cast<std::size_t>(shownStep())].ParamRecord)
        liveStore(v, -1);
    liveStore(s->modified, true);
}

}  // namespace ui
