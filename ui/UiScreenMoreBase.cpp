/*
 * Lays out a titled page with a scrolling list and keeps it current while it is shown. build runs
 * after construction and not from the constructor, because it calls the virtual addRows, which
 * derived pages override. From then on update refreshes the focused row and its neighbours on the
 * display and moves the scroll thumb, while onShow goes through the whole list so that rows off
 * the display start out current.
 */
#include "ui/UiScreenMoreBase.h"

#include "elements/PanelState.h"
#include "ui/UiStyleManager.h"
#include "ui/text/Localizer.h"

namespace ui {

UiScreenMoreBase::UiScreenMoreBase(const ui_screen_construction_args_t& args, int titleTextId)
    : UiScreenBase(args),
      leftFrame_(screenObject_),
      listFrame_(screenObject_),
      scroll_(screenObject_),
      list_(std::make_unique<UiComponentList>(localizer_, styleManager_, engine_, screenObject_,
                                              group_)),
      titleTextId_(titleTextId) {
    leftFrame_.setPos(0, 0);
    listFrame_.setPos(64, 0);
    scroll_.placeAtRightEdge();
}

UiScreenMoreBase::~UiScreenMoreBase() = default;

void UiScreenMoreBase::build(std::span<const char* const> rowNames) {
    // The rows come first because the default focus below is the object of row 0.
    addRows(rowNames);
    lv_obj_set_style_bg_color(screenObject_, lv_color_black(), 0);
    titleLabel_ = lv_label_create(screenObject_);
    // styleManager_ must exist here, unlike localizer_, whose absence just leaves the title empty.
    styleManager_->addStyle(titleLabel_, 5);
    lv_label_set_long_mode(titleLabel_, LV_LABEL_LONG_WRAP);
    // The label keeps the pointer and does not copy the text, so the localizer's string has to
    // stay valid for as long as the label shows it.
    lv_label_set_text_static(
        titleLabel_,
        localizer_ != nullptr ? localizer_->lookup(static_cast<unsigned>(titleTextId_)) : "");
    lv_obj_set_width(titleLabel_, 60);
    lv_obj_set_style_text_align(titleLabel_, LV_TEXT_ALIGN_CENTER, 0);
    // The position is worked out once from the label's size at this moment, so style, text and
    // width have to be set before it.
    lv_obj_align_to(titleLabel_, leftFrame_.canvas(), LV_ALIGN_CENTER, 0, 0);
    defaultFocus_ = list_->rowObject(0);
    lv_obj_set_size(list_->container(), 182, 50);
    lv_obj_set_pos(list_->container(), 66, 2);
}

void UiScreenMoreBase::addRows(std::span<const char* const> rowNames) {
    for (const char* name : rowNames) {
        // A name without an element adds no row and the later rows move up, so a row's index need
        // not match its name's place in the span.
        if (BaseElement* element = elementNamed(name)) addParamRow(element);
    }
}

BaseElement* UiScreenMoreBase::elementNamed(const char* name) const {
    return panelState_ != nullptr ? panelState_->element(name) : nullptr;
}

int UiScreenMoreBase::addParamRow(BaseElement* element) {
    return list_->addParam(element);
}

int UiScreenMoreBase::addButtonRow(const char* text, std::function<void()> action) {
    return list_->addButton(text, std::move(action));
}

int UiScreenMoreBase::addButtonRow(int textId, std::function<void()> action) {
    return list_->addButton(textId, std::move(action));
}

void UiScreenMoreBase::setSoftButton0Pressed(bool pressed) {
    setSoftButtonPressed(0, pressed);
}

void UiScreenMoreBase::activateFocusedRow() {
    lv_obj_t* focused = lv_group_get_focused(group_);
    // The group's focus can be on an object outside the list. Only direct children of the
    // container pass, and the child index is then used as the row index, which holds as long as
    // the container has just the rows as children, in their order.
    if (focused == nullptr || lv_obj_get_parent(focused) != list_->container()) return;
    const auto index = static_cast<int>(lv_obj_get_index(focused));
    if (index >= 0 && index < list_->rowCount()) list_->row(index)->activate();
}

void UiScreenMoreBase::update() {
    const int rows = list_->rowCount();
    const int focused = list_->focusedIndex();
    if (focused < rows) list_->row(focused)->refreshValue();
    if (rows >= 2) refreshVisibleRows();
    // With five rows and the focus on row 2, 2 / 4 * 38 gives 19. With fewer than two rows the
    // thumb stays at the top, which also avoids a division by zero.
    const int y = rows >= 2 ? TRACK_TOP + static_cast<int>(static_cast<float>(focused) /
                                                           static_cast<float>(rows - 1) *
                                                           static_cast<float>(THUMB_TRAVEL))
                            : TRACK_TOP;
    if (y != scroll_.thumbY()) scroll_.setThumbY(y);
}

// Rows above and below the focused one are refreshed while they would lie on the display, taking
// the rows' pitch from the first two; rows off screen keep their last text.
void UiScreenMoreBase::refreshVisibleRows() {
    const int rows = list_->rowCount();
    const int focused = list_->focusedIndex();
    if (focused >= rows) return;
    lv_area_t first, second, current;
    lv_obj_get_coords(list_->rowObject(0), &first);
    lv_obj_get_coords(list_->rowObject(1), &second);
    lv_obj_get_coords(list_->rowObject(static_cast<unsigned>(focused)), &current);
    const int pitch = second.y1 - first.y1;
    const int height = current.y2 - current.y1;
    const int screenBottom = lv_obj_get_y2(screenObject_);
    auto visible = [&](int k) {
        // With the focused row at y 20 and a pitch of 16, k = -1 gives a top of 4, which passes,
        // and k = -2 gives -12, where the upward loop stops.
        const int top = current.y1 + k * pitch;
        return top > 0 && top + height < screenBottom;
    };
    for (int i = focused - 1, k = -1; i >= 0 && visible(k); --i, --k) list_->row(i)->refreshValue();
    for (int i = focused + 1, k = 1; i < rows && visible(k); ++i, ++k)
        list_->row(i)->refreshValue();
}

void UiScreenMoreBase::onShow() {
    list_->refreshAll();
    setMoreLed(127);
}

void UiScreenMoreBase::onHide() {
    setMoreLed(0);
}

void UiScreenMoreBase::setMoreLed(int level) {
    if (moreButton_ != nullptr) moreButton_->ledLevel_ = static_cast<std::uint8_t>(level);
}

void UiScreenMoreBase::relocalize() {
    list_->relocalizeAll();
    if (titleLabel_ != nullptr && localizer_ != nullptr) {
        lv_label_set_text_static(titleLabel_,
                                 localizer_->lookup(static_cast<unsigned>(titleTextId_)));
    }
}

}  // namespace ui
