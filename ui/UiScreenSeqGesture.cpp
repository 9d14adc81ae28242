/*
 * Turns the position of one control into a note, a velocity and a gate length, and tells the
 * sequencer which of the three to apply. onShow points the data knob at the panel's gesture
 * control, and update redraws the values when that control has moved. Pressing a column sets its
 * bit in the sequencer's gestureTargets and highlights it; releasing it may request an apply and
 * then clears the bit. onHide drops the bits and highlights of columns still held.
 */
#include "ui/UiScreenSeqGesture.h"

#include <cstdio>

#include "elements/PanelState.h"
#include "engine/PylonSoundengine.h"
#include "sequencer/ScaleQuantiser.h"
#include "sequencer/Sequencer.h"
#include "ui/PylonUiMain.h"
#include "ui/UiStyleManager.h"
#include "ui/text/Localizer.h"

namespace ui {
namespace {

constexpr int GESTURE_TEXT = 549;  // "GESTURE"
constexpr int PROMPT_TEXT = 1011;  // "PRESS A\nSOFT BUTTON\nTO RECORD"
// The text is both the column's title and its soft button's label. The three column arrays share
// one index, so they must keep the same order.
constexpr std::array<int, UiScreenSeqGesture::COLUMNS> COLUMN_TEXTS = {557, 609, 424};
constexpr std::array<int, UiScreenSeqGesture::COLUMNS> COLUMN_TARGETS = {
    UiScreenSeqGesture::PITCH, UiScreenSeqGesture::VELOCITY, UiScreenSeqGesture::GATE};
constexpr std::array<int, UiScreenSeqGesture::COLUMNS> COLUMN_X = {64, 129, 193};
constexpr int FOCUSED = 17;

lv_obj_t* makeLabel(UiStyleManager& styles, lv_obj_t* parent, int width, int style) {
    lv_obj_t* label = lv_label_create(parent);
    lv_obj_set_width(label, static_cast<lv_coord_t>(width));
    styles.addStyle(label, style);
    return label;
}

// The box lies 2 pixels inside a value frame on every side: 63 x 43 at y 11 becomes 59 x 39 at y
// 13. The caller adds the same 2 to the column's x, as in 131 for 129.
lv_obj_t* makeValueBox(UiStyleManager& styles, lv_obj_t* parent, int x) {
    lv_obj_t* box = lv_obj_create(parent);
    lv_obj_clear_flag(box, LV_OBJ_FLAG_SCROLLABLE);
    lv_obj_set_scrollbar_mode(box, LV_SCROLLBAR_MODE_OFF);
    lv_obj_set_size(box, 59, 39);
    lv_obj_set_pos(box, static_cast<lv_coord_t>(x), 13);
    styles.addStyle(box, 18);
    return box;
}

lv_obj_t* makeValueLabel(UiStyleManager& styles, lv_obj_t* box) {
    lv_obj_t* label = makeLabel(styles, box, 59, 1);
    lv_obj_set_style_text_align(label, LV_TEXT_ALIGN_CENTER, 0);
    lv_obj_align(label, LV_ALIGN_CENTER, 0, 0);
    lv_label_set_text(label, "");
    return label;
}

void setNumber(lv_obj_t* label, int n) {
    std::array<char, 12> text{};
    std::snprintf(text.data(), text.size(), "%d", n);
    lv_label_set_text(label, text.data());
}

}  // namespace

// g is expected in 0..1, and the casts cut off fractions. At 0.5 the raw note is 12 + 42 = 54, the
// velocity 1 + 63 = 64 and the gate length 50; at 1.0 they are 96, 127 and 100. Without a sequence
// the raw note is returned as it is.
UiScreenSeqGesture::Values UiScreenSeqGesture::valuesFor(float g, const Sequence* scaleOf) {
    const int raw = 12 + static_cast<int>(84.0f * g);
    return {scaleOf != nullptr ? quantizeToScale(*scaleOf, raw) : raw,
            1 + static_cast<int>(126.0f * g), static_cast<int>(100.0f * g)};
}

UiScreenSeqGesture::UiScreenSeqGesture(const ui_screen_construction_args_t& args)
    : UiScreenBase(args),
      promptFrame_(screenObject_),
      noteTitleFrame_(screenObject_),
      noteFrame_(screenObject_),
      velocityTitleFrame_(screenObject_),
      velocityFrame_(screenObject_),
      gateTitleFrame_(screenObject_),
      gateFrame_(screenObject_),
      noteWidget_(screenObject_) {
    UiStyleManager& styles = *styleManager_;
    promptFrame_.setPos(0, 0);
    const std::array<UiComponentV9Rect<63, 54>*, COLUMNS> titleFrames = {
        &noteTitleFrame_, &velocityTitleFrame_, &gateTitleFrame_};
    const std::array<UiComponentV9Rect<63, 43>*, COLUMNS> valueFrames = {
        &noteFrame_, &velocityFrame_, &gateFrame_};
    for (std::size_t c = 0; c < COLUMNS; ++c) {
        titleFrames[c]->setPos(COLUMN_X[c], 0);
        valueFrames[c]->setPos(COLUMN_X[c], 11);
    }

    // The note widget lives in the note column's value frame.
    noteWidget_.applyLargeStyles(styles);
    noteWidget_.highlightTarget_ = noteFrame_.canvas();
    lv_obj_set_parent(noteWidget_.container(), noteFrame_.canvas());
    // LVGL works out sizes lazily, so the layout is forced before the canvas size is read. Taking
    // off 4 pixels leaves a rim of 2 once the widget is centred.
    lv_obj_update_layout(noteFrame_.canvas());
    lv_obj_set_size(noteWidget_.container(), lv_obj_get_width(noteFrame_.canvas()) - 4,
                    lv_obj_get_height(noteFrame_.canvas()) - 4);
    lv_obj_align(noteWidget_.container(), LV_ALIGN_CENTER, 0, 0);
    lv_obj_clear_flag(noteWidget_.container(), LV_OBJ_FLAG_HIDDEN);

    velocityBox_ = makeValueBox(styles, screenObject_, 131);
    gateBox_ = makeValueBox(styles, screenObject_, 195);

    promptLabel_ = makeLabel(styles, promptFrame_.canvas(), 61, 2);
    lv_obj_set_style_text_align(promptLabel_, LV_TEXT_ALIGN_LEFT, 0);
    lv_obj_set_style_text_line_space(promptLabel_, 2, 0);
    lv_obj_align(promptLabel_, LV_ALIGN_LEFT_MID, 2, 0);
    for (std::size_t c = 0; c < COLUMNS; ++c) {
        titles_[c] = makeLabel(styles, titleFrames[c]->canvas(), 59, 2);
        lv_obj_set_style_text_align(titles_[c], LV_TEXT_ALIGN_CENTER, 0);
        lv_obj_align(titles_[c], LV_ALIGN_TOP_MID, 0, 3);
    }
    velocityLabel_ = makeValueLabel(styles, velocityBox_);
    gateLabel_ = makeValueLabel(styles, gateBox_);

    makeSoftButton(0, GESTURE_TEXT);
    for (int c = 0; c < COLUMNS; ++c)
        makeSoftButton(c + 1, COLUMN_TEXTS[static_cast<std::size_t>(c)]);
    pressSoftButton0();
}

UiScreenSeqGesture::~UiScreenSeqGesture() = default;

Sequencer* UiScreenSeqGesture::sequencer() const {
    return uiMain_ != nullptr ? uiMain_->sequencer_ : nullptr;
}

// The note is fitted to the scale of whichever sequence is current at this moment, so the same g
// can show another note after a sequence change.
void UiScreenSeqGesture::drawValues(float g) {
    Sequencer* s = sequencer();
    const Values v = valuesFor(g, s != nullptr ? &s->currentSequence() : nullptr);
    if (v.pitch != noteWidget_.value_) noteWidget_.setNote(v.pitch);
    setNumber(velocityLabel_, v.velocity);
    setNumber(gateLabel_, v.percent);
    ++drawCount_;
}

// The values follow the control itself: the sequencer's copy is taken up by the engine a
// period later, and a redraw from it could miss the last move for good.
void UiScreenSeqGesture::update() {
    if (panelState_ == nullptr) return;
    const float d = panelState_->seqGesture.displayValue();
    if (d == lastGestureValue_) return;
    drawValues(d);
    lastGestureValue_ = panelState_->seqGesture.displayValue();
}

void UiScreenSeqGesture::onSoftButton0Press() {
    if (uiMain_ != nullptr) uiMain_->showScreen(homeScreenForMode(uiMain_->currentMode()));
}

// fetch_or adds only this column's bit, so columns already held stay set: note and gate length
// together give 1 | 4 = 5. applyPending_ lets the next release request an apply.
void UiScreenSeqGesture::pressColumn(int column) {
    const auto c = static_cast<std::size_t>(column);
    if (Sequencer* s = sequencer()) s->settings().gestureTargets.fetch_or(COLUMN_TARGETS[c]);
    if (column == 0) {
        noteWidget_.select(*styleManager_);
    } else {
        lv_obj_t* box = column == 1 ? velocityBox_ : gateBox_;
        lv_obj_t* label = column == 1 ? velocityLabel_ : gateLabel_;
        styleManager_->addStyle(box, FOCUSED);
        styleManager_->addStyle(label, FOCUSED);
    }
    applyPending_ = true;
}

// Every column still held applies with this release; only this column's target ends.
void UiScreenSeqGesture::releaseColumn(int column) {
    const auto c = static_cast<std::size_t>(column);
    Sequencer* s = sequencer();
    // The targets are read before this column's bit is cleared below, or the released column would
    // be missing from the request. With note and gate length held (5), releasing the note requests
    // 5 and leaves 4. applyPending_ is then false, so releasing the gate length requests nothing
    // more unless a column was pressed in between.
    if (applyPending_ && s != nullptr && !s->running()) {
        s->requestGestureApply(s->settings().gestureTargets.load());
    }
    if (column == 0) {
        noteWidget_.deselect(*styleManager_);
    } else {
        lv_obj_t* box = column == 1 ? velocityBox_ : gateBox_;
        lv_obj_t* label = column == 1 ? velocityLabel_ : gateLabel_;
        styleManager_->removeStyle17(box, 0);
        styleManager_->removeStyle17(label, 0);
    }
    applyPending_ = false;
    if (s != nullptr) s->settings().gestureTargets.fetch_and(~COLUMN_TARGETS[c]);
}

void UiScreenSeqGesture::clearColumnLooks() {
    noteWidget_.deselect(*styleManager_);
    for (lv_obj_t* o : {velocityBox_, velocityLabel_, gateBox_, gateLabel_})
        styleManager_->removeStyle17(o, 0);
}

// Draws at once, because update skips a control that has not moved since its own last draw.
// Without a panel the value comes from the sequencer's settings.
void UiScreenSeqGesture::onShow() {
    if (engine_ != nullptr && panelState_ != nullptr)
        engine_->encoderTarget_.store(&panelState_->seqGesture);
    if (panelState_ != nullptr) {
        drawValues(panelState_->seqGesture.displayValue());
    } else if (Sequencer* s = sequencer()) {
        drawValues(s->settings().gestureValue.load());
    }
}

void UiScreenSeqGesture::onHide() {
    // Storing 0 ends all three targets together, so a column still held when the screen is left
    // does not stay marked.
    if (Sequencer* s = sequencer()) s->settings().gestureTargets.store(0);
    if (engine_ != nullptr) engine_->encoderTarget_.store(nullptr);
    clearColumnLooks();
}

void UiScreenSeqGesture::redraw() {
    if (localizer_ == nullptr) return;
    // The static setter keeps the pointer and makes no copy, so the looked-up strings must stay
    // valid for as long as the labels show them.
    lv_label_set_text_static(promptLabel_, localizer_->lookup(PROMPT_TEXT));
    for (std::size_t c = 0; c < COLUMNS; ++c)
        lv_label_set_text_static(titles_[c], localizer_->lookup(COLUMN_TEXTS[c]));
}

}  // namespace ui
