/*
 * Edits four arpeggiator values and the rest pattern, with PanelState as the common store.
 * Focusing a value label makes its element the engine's encoder target, and update() writes the
 * elements' values into the label texts. Step presses flip bits in arpRestSteps, and updatePage()
 * lights the step buttons from those bits, the engine's running step and page_, which the page
 * buttons move. The screen must stay at one address, since labels and callbacks hold pointers into
 * columns_.
 */
#include "ui/UiScreenProgArp.h"

#include <cstdio>

#include "elements/PanelState.h"
#include "engine/PylonSoundengine.h"
#include "ui/PylonUiMain.h"
#include "ui/UiPatchActions.h"
#include "ui/UiScreenProgSavePatch.h"
#include "ui/UiStyleManager.h"
#include "ui/text/Localizer.h"

namespace ui {
namespace {

constexpr int FOCUS_STYLE = 17;
constexpr std::array<int, 4> COLUMN_X = {0, 64, 129, 193};
constexpr std::array<int, 4> TITLES = {425, 424, 427,
                                       428};  // LENGTH, GATE LENGTH, GATE PROB, LOCK LOOP

}  // namespace

UiScreenProgArp::UiScreenProgArp(const ui_screen_construction_args_t& args,
                                 UiScreenProgSavePatch& save)
    : UiScreenProgBase(args), savePatchScreen_(save) {
    for (int c = 0; c < COLUMNS; ++c) {
        Column& column = columns_[static_cast<std::size_t>(c)];
        const int x = COLUMN_X[static_cast<std::size_t>(c)];
        column.screen = this;
        column.index = c;
        column.frame = std::make_unique<UiComponentV9Rect<63, 54>>(screenObject_);
        column.frame->setPos(x, 0);
        column.valueFrame = std::make_unique<UiComponentV9Rect<63, 43>>(screenObject_);
        column.valueFrame->setPos(x, 11);
    }
    for (Column& column : columns_) {
        column.title = lv_label_create(column.frame->canvas());
        styleManager_->addStyle(column.title, 2);
        lv_obj_set_width(column.title, 59);
        lv_obj_set_style_text_align(column.title, LV_TEXT_ALIGN_CENTER, 0);
        lv_obj_align(column.title, LV_ALIGN_TOP_MID, 0, 3);
        lv_label_set_text_static(column.title, "");
    }
    for (Column& column : columns_) {
        const int x = COLUMN_X[static_cast<std::size_t>(column.index)] + 2;
        column.box = lv_obj_create(screenObject_);
        styleManager_->addStyle(column.box, 18);
        // The box leaves a 2-pixel rim inside the value frame: in the second column the frame
        // covers x 64 to 126 and y 11 to 53, the box x 66 to 124 and y 13 to 51.
        lv_obj_set_size(column.box, 59, 39);
        lv_obj_set_pos(column.box, x, 13);
        lv_obj_set_scrollbar_mode(column.box, LV_SCROLLBAR_MODE_OFF);
        // The box's corner pixels are covered.
        for (const auto& [cx, cy] : {std::pair{x, 13}, {x + 58, 13}, {x, 51}, {x + 58, 51}}) {
            lv_obj_t* corner = lv_obj_create(screenObject_);
            styleManager_->addStyle(corner, 12);
            lv_obj_set_size(corner, 1, 1);
            lv_obj_set_pos(corner, cx, cy);
        }
        column.value = lv_label_create(column.box);
        styleManager_->addStyle(column.value, 1);
        styleManager_->addStyleForSelector(column.value, FOCUS_STYLE, LV_STATE_FOCUSED);
        lv_obj_set_width(column.value, 59);
        lv_obj_set_style_text_align(column.value, LV_TEXT_ALIGN_CENTER, 0);
        lv_obj_align(column.value, LV_ALIGN_CENTER, 0, 0);
        // The label keeps the pointer and takes no copy, so column.text has to live as long as the
        // label shows it.
        lv_label_set_text_static(column.value, column.text.data());
        lv_obj_add_event_cb(column.value, onValueEvent, LV_EVENT_FOCUSED, &column);
        lv_obj_add_event_cb(column.value, onValueEvent, LV_EVENT_DEFOCUSED, &column);
        // LVGL focuses the first object added to an empty group at once, so the callbacks, the box
        // and the screen pointer must be in place before this call.
        lv_group_add_obj(group_, column.value);
    }
    makeSoftButton(0, 35);   // "RESET"
    makeSoftButton(1, 429);  // "REST SKIP"
    makeSoftButton(2, 430);  // "P REST SKIP"
    makeSoftButton(3, 435);  // "LOCK"
}

// The group's deletion still reports the focused label; the page is gone by then.
UiScreenProgArp::~UiScreenProgArp() {
    for (Column& column : columns_) {
        // onValueEvent is registered twice per label and each call removes one registration, so
        // the loop runs until none is left.
        while (lv_obj_remove_event_cb(column.value, onValueEvent)) {
        }
    }
}

// The pointer leads into panelState_ and is not owned; it is null without a panel state or for a
// column outside 0 to 3. The order must match TITLES and the split between numbers and percentages
// in update().
BaseElement* UiScreenProgArp::columnElement(int column) const {
    if (panelState_ == nullptr) return nullptr;
    PanelState& p = *panelState_;
    switch (column) {
        case 0:
            return &p.arpRestStepLength;
        case 1:
            return &p.arpGateLen;
        case 2:
            return &p.arpGateProb;
        case 3:
            return &p.arpLockLength;
        default:
            return nullptr;
    }
}

GlobalVirtualToggle* UiScreenProgArp::switchElement(int which) const {
    if (panelState_ == nullptr) return nullptr;
    switch (which) {
        case 0:
            return &panelState_->arpRestStyle;
        case 1:
            return &panelState_->arpProbRestStyle;
        case 2:
            return &panelState_->arpLock;
        default:
            return nullptr;
    }
}

void UiScreenProgArp::onValueEvent(lv_event_t* event) {
    auto* column = static_cast<Column*>(lv_event_get_user_data(event));
    UiScreenProgArp& s = *column->screen;
    if (lv_event_get_code(event) == LV_EVENT_FOCUSED) {
        if (s.engine_ != nullptr) s.engine_->encoderTarget_.store(s.columnElement(column->index));
        // Only the label is in the group, so its FOCUSED state does not reach the box; the box's
        // highlight is put on and taken off by hand.
        s.styleManager_->addStyleForSelector(column->box, FOCUS_STYLE, LV_STATE_DEFAULT);
    } else {
        s.styleManager_->removeStyleForSelector(column->box, FOCUS_STYLE, LV_STATE_DEFAULT);
    }
}

void UiScreenProgArp::update() {
    if (panelState_ == nullptr) return;
    PanelState& p = *panelState_;
    // Columns 0 and 3 show plain numbers, 1 and 2 percentages cut toward zero: a displayValue() of
    // 0.375 gives 37.5 and shows 37%.
    const int ranges[2] = {p.arpRestStepLength.value_, p.arpLockLength.value_};
    const float percents[2] = {p.arpGateLen.displayValue(), p.arpGateProb.displayValue()};
    for (Column& column : columns_) {
        const int c = column.index;
        if (c == 0 || c == 3) {
            std::snprintf(column.text.data(), column.text.size(), "%d", ranges[c == 0 ? 0 : 1]);
        } else {
            const int percent = static_cast<int>(percents[c - 1] * 100.0f);
            std::snprintf(column.text.data(), column.text.size(), "%d%%", percent);
        }
        lv_label_set_text_static(column.value, column.text.data());
    }
}

void UiScreenProgArp::redraw() {
    if (localizer_ == nullptr) return;
    for (Column& column : columns_) {
        lv_label_set_text_static(
            column.title, localizer_->lookup(TITLES[static_cast<std::size_t>(column.index)]));
    }
}

// Focusing the label that already has the focus sends FOCUSED again, and onValueEvent() then
// stores its element as the encoder target once more, replacing whatever was stored there since.
void UiScreenProgArp::refocus() {
    if (lv_obj_t* focused = lv_group_get_focused(group_)) lv_group_focus_obj(focused);
}

void UiScreenProgArp::onShow() {
    refocus();
    syncSwitches();
}

void UiScreenProgArp::holdReset(bool held) {
    if (engine_ != nullptr) engine_->arpeggiator().settings().resetHeld.store(held ? 1 : 0);
}

void UiScreenProgArp::toggleSwitch(int which) {
    GlobalVirtualToggle* toggle = switchElement(which);
    if (toggle == nullptr) return;
    toggle->setState(toggle->state_ != 0 ? 0u : 1u);  // marks it changed and announces it
    setSoftButtonPressed(which + 1, toggle->state_ != 0);
}

// Brings the button states back in line where the switches may have changed without
// toggleSwitch(), as after a pattern reset.
void UiScreenProgArp::syncSwitches() {
    for (int which = 0; which < 3; ++which) {
        if (GlobalVirtualToggle* toggle = switchElement(which)) {
            setSoftButtonPressed(which + 1, toggle->state_ != 0);
        }
    }
}

// The length comes from the arpeggiator's settings, not from the panel element; without an engine,
// 16 keeps the page to its first 16 steps.
int UiScreenProgArp::patternLength() const {
    return engine_ != nullptr ? engine_->arpeggiator().settings().restStepLength.load() : 16;
}

void UiScreenProgArp::onProgStepPress() {
    if (panelState_ == nullptr || uiMain_ == nullptr) return;
    GlobalVirtualBitVector& steps = panelState_->arpRestSteps;
    // Button index 5 on page 2 is step 2 * 16 + 5 = 37.
    const int step = page_ * STEPS_PER_PAGE + uiMain_->requests_.progStepPressIndex_.get();
    // The limit of 64 holds whatever bitCount_ says, because shifting a 64-bit value by 64 or more
    // is undefined.
    if (step >= 0 && step < steps.bitCount_ && step < 64) {
        steps.bits_.store(steps.bits_.load() ^ (std::uint64_t{1} << step));
        // The flag is raised after the bits and with release order, so a reader that acquires it
        // also sees the new pattern.
        steps.changed_.store(1, std::memory_order_release);
        panelState_->changedElementCallback_(&steps);
    }
    // A step press in this mode brings the page to the front.
    uiMain_->showScreen(SCREEN_ID);
    refocus();
}

void UiScreenProgArp::updatePage() {
    if (panelState_ == nullptr) return;
    PanelState& p = *panelState_;
    GlobalPanelIncDec& programmerPage = p.programmerPage;
    if (page_ < programmerPage.count_ && page_ != programmerPage.index_) {
        programmerPage.setIndex(page_);
    }
    const int length = patternLength();
    // With length 20 and page 2, 20 <= 32 takes the page back to 1 and leaves the LEDs alone; the
    // next call finds 20 > 16 and lights them.
    if (length <= page_ * STEPS_PER_PAGE) {
        // A shorter pattern takes the page back one page per cycle, never below the first.
        if (page_ > 0) --page_;
        return;
    }
    const int current = engine_ != nullptr ? engine_->arpeggiator().settings().restStep.load() : -1;
    for (int k = 0; k < STEPS_PER_PAGE; ++k) {
        const int step = page_ * STEPS_PER_PAGE + k;
        std::uint8_t level = 0;
        // The order sets the priority: steps past the length stay dark even if their bit is set,
        // and the running step's 60 hides its own bit until the arpeggiator moves on.
        if (step >= length)
            level = 0;
        else if (step == current)
            level = 60;
        else if (((p.arpRestSteps.bits_ >> step) & 1u) != 0)
            level = 127;
        p.stepButton[static_cast<std::size_t>(k)].ledLevel_ = level;
    }
}

void UiScreenProgArp::onPageIncPress() {
    // The next page opens only if the pattern reaches into it: at length 20, page 1 is allowed as
    // 20 > 16, page 2 is not as 20 < 32.
    if (page_ < PAGES - 1 && patternLength() > (page_ + 1) * STEPS_PER_PAGE) ++page_;
}

void UiScreenProgArp::onPageDecPress() {
    if (page_ > 0) --page_;
}

void UiScreenProgArp::onInitRelease() {
    // initHold_ is 1 after a press and 2 once onInitUsedElsewhere() has run; only that 2 cancels
    // the reset, and each release returns it to 0.
    const bool alone = initHold_ != 2;
    initHold_ = 0;
    if (!alone || panelState_ == nullptr) return;
    panelState_->resetArpPatternElements();
    syncSwitches();
}

void UiScreenProgArp::onSavePress() {
    savePatchScreen_.open();
}

void UiScreenProgArp::onCompare(bool pressed) {
    if (uiMain_ != nullptr) comparePatch(*uiMain_, pressed);
}

// page_ is not reset here, so the page comes back on the steps it showed last.
void UiScreenProgArp::enterPage() {
    if (uiMain_ != nullptr) endSequenceCompare(*uiMain_);
    if (panelState_ != nullptr) panelState_->programmerPage.ledLevel_ = 127;
}

}  // namespace ui
