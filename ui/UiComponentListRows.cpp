/*
 * Builds list rows on LVGL list buttons and routes focus to the sound engine. Focusing a parameter
 * row stores its element in the engine's encoderTarget_, and focusing a button row stores null
 * there, so the encoder follows the focused row. Each row registers its callbacks with a raw
 * pointer as user data and removes them in its destructor, so a row must be destroyed while its
 * LVGL object still exists. Texts set at construction are copied by the label, while refreshValue
 * and relocalize hand over pointers that must stay valid.
 */
#include "ui/UiComponentListRows.h"

#include "elements/BaseElement.h"
#include "engine/PylonSoundengine.h"
#include "ui/text/Localizer.h"

namespace ui {
namespace {

// Passing null for icon and text makes LVGL create a button without children, so the first label
// added later is child 0. The button constructors count on this when they fetch their label.
lv_obj_t* makeRow(lv_obj_t* container) {
    lv_obj_t* row = lv_list_add_btn(container, nullptr, nullptr);
    lv_obj_set_width(row, lv_pct(100));
    lv_obj_set_height(row, LV_SIZE_CONTENT);
    lv_obj_set_flex_flow(row, LV_FLEX_FLOW_ROW);
    return row;
}

// Without a localizer the result is an empty literal, not null, so callers can pass it straight to
// a label.
const char* lookup(const Localizer* localizer, int id) {
    return localizer != nullptr ? localizer->lookup(static_cast<unsigned>(id)) : "";
}

void onParamFocused(lv_event_t* event) {
    auto* record = static_cast<UiListScrollRecord*>(lv_event_get_user_data(event));
    // The engine may be null, in which case the row still scrolls its texts but sets no encoder
    // target.
    if (record->engine != nullptr) record->engine->encoderTarget_.store(record->element);
    lv_label_set_long_mode(record->nameLabel, LV_LABEL_LONG_SCROLL_CIRCULAR);
    lv_label_set_long_mode(record->valueLabel, LV_LABEL_LONG_SCROLL_CIRCULAR);
}

// Only stops the scrolling. The encoder target stays on this element until the next focused row
// replaces it.
void onParamDefocused(lv_event_t* event) {
    auto* record = static_cast<UiListScrollRecord*>(lv_event_get_user_data(event));
    lv_label_set_long_mode(record->nameLabel, LV_LABEL_LONG_CLIP);
    lv_label_set_long_mode(record->valueLabel, LV_LABEL_LONG_CLIP);
}

// Clears the target, so that turning the encoder on a button row no longer reaches the parameter
// focused before. The user data is the engine itself, as a button has no scroll record.
void onButtonFocused(lv_event_t* event) {
    auto* engine = static_cast<PylonSoundengine*>(lv_event_get_user_data(event));
    if (engine != nullptr) engine->encoderTarget_.store(nullptr);
}

}  // namespace

UiComponentListParamBase::UiComponentListParamBase(Localizer* localizer, PylonSoundengine* engine,
                                                   lv_obj_t* container, BaseElement* element,
                                                   const char* name)
    : localizer_(localizer), element_(element), row_(makeRow(container)) {
    lv_obj_set_style_bg_color(row_, lv_color_black(), 0);
    nameLabel_ = lv_label_create(row_);
    lv_label_set_text(nameLabel_, name);
    lv_label_set_long_mode(nameLabel_, LV_LABEL_LONG_CLIP);
    // The name takes the free width of the row, because the value label has no grow factor and
    // keeps the width of its text.
    lv_obj_set_flex_grow(nameLabel_, 2);
    valueLabel_ = lv_label_create(row_);
    lv_obj_set_style_text_align(valueLabel_, LV_TEXT_ALIGN_RIGHT, 0);
    lv_obj_align(valueLabel_, LV_ALIGN_RIGHT_MID, 0, 0);
    lv_label_set_long_mode(valueLabel_, LV_LABEL_LONG_CLIP);
    lv_label_set_text_static(valueLabel_, "");
    // The record lives on the heap, so its address stays fixed for the callbacks. It is filled
    // only here, after both labels exist.
    scroll_ = std::make_unique<UiListScrollRecord>(
        UiListScrollRecord{engine, element, nameLabel_, valueLabel_});
    lv_obj_add_event_cb(row_, onParamFocused, LV_EVENT_FOCUSED, scroll_.get());
    lv_obj_add_event_cb(row_, onParamDefocused, LV_EVENT_DEFOCUSED, scroll_.get());
}

UiComponentListParamBase::~UiComponentListParamBase() {
    // LVGL matches on both the function and the user data, so this must run before scroll_ is
    // freed. A callback left on the surviving row would read a deleted record.
    lv_obj_remove_event_cb_with_user_data(row_, onParamFocused, scroll_.get());
    lv_obj_remove_event_cb_with_user_data(row_, onParamDefocused, scroll_.get());
}

void UiComponentListParamBase::refreshValue() {
    // The label keeps the pointer instead of copying. Setting it again also makes LVGL measure and
    // redraw the text when the element has rewritten the same buffer.
    lv_label_set_text_static(valueLabel_, element_->valueText());
}

UiComponentListParam::UiComponentListParam(Localizer* localizer, PylonSoundengine* engine,
                                           lv_obj_t* container, BaseElement* element)
    : UiComponentListParamBase(localizer, engine, container, element,
                               lookup(localizer, element->nameTextId_)) {}

void UiComponentListParam::relocalize() {
    lv_label_set_text_static(nameLabel_, lookup(localizer_, element_->nameTextId_));
}

UiComponentListCustomTextParam::UiComponentListCustomTextParam(
    Localizer* localizer, PylonSoundengine* engine, lv_obj_t* container, BaseElement* element,
    const char* name, std::function<void()> action)
    : UiComponentListParamBase(localizer, engine, container, element, name),
      name_(name),
      action_(std::move(action)) {}

void UiComponentListCustomTextParam::relocalize() {
    lv_label_set_text_static(nameLabel_, name_);
}

void UiComponentListCustomTextParam::activate() {
    if (action_) action_();
}

UiComponentListButton::UiComponentListButton(Localizer* localizer, PylonSoundengine* engine,
                                             lv_obj_t* container, std::function<void()> action)
    : localizer_(localizer), row_(makeRow(container)), engine_(engine), action_(std::move(action)) {
    // Registered in the shared constructor, to which both public ones delegate, so it is in place
    // before a label is added.
    lv_obj_add_event_cb(row_, onButtonFocused, LV_EVENT_FOCUSED, engine_);
}

UiComponentListButton::UiComponentListButton(Localizer* localizer, PylonSoundengine* engine,
                                             lv_obj_t* container, int textId,
                                             std::function<void()> action)
    : UiComponentListButton(localizer, engine, container, std::move(action)) {
    kind_ = TextKind::Id;
    textId_ = textId;
    lv_obj_t* label = lv_label_create(row_);
    lv_label_set_text(label, lookup(localizer_, textId));
    lv_label_set_long_mode(label, LV_LABEL_LONG_SCROLL_CIRCULAR);
    lv_obj_set_flex_grow(label, 1);
    label_ = lv_obj_get_child(row_, 0);
}

UiComponentListButton::UiComponentListButton(Localizer* localizer, PylonSoundengine* engine,
                                             lv_obj_t* container, const char* text,
                                             std::function<void()> action)
    : UiComponentListButton(localizer, engine, container, std::move(action)) {
    kind_ = TextKind::Literal;
    text_ = text;
    if (text != nullptr) {
        lv_obj_t* label = lv_label_create(row_);
        lv_label_set_text(label, text);
        lv_label_set_long_mode(label, LV_LABEL_LONG_SCROLL_CIRCULAR);
        lv_obj_set_flex_grow(label, 1);
    }
    // With a null text the row has no child and this yields null, which relocalize and
    // setTextAlign check for.
    label_ = lv_obj_get_child(row_, 0);
}

UiComponentListButton::~UiComponentListButton() {
    // engine_ must still hold the pointer given at registration, even if that was null, or the
    // callback is not found.
    lv_obj_remove_event_cb_with_user_data(row_, onButtonFocused, engine_);
}

void UiComponentListButton::relocalize() {
    if (label_ == nullptr) return;
    if (kind_ == TextKind::Id) {
        lv_label_set_text_static(label_, lookup(localizer_, textId_));
    } else if (text_ != nullptr) {
        lv_label_set_text_static(label_, text_);
    }
}

void UiComponentListButton::activate() {
    if (action_) action_();
}

void UiComponentListButton::setTextAlign(lv_text_align_t align) {
    if (label_ != nullptr) lv_obj_set_style_text_align(label_, align, 0);
}

}  // namespace ui
