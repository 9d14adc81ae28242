/*
 * Builds a list of mixed row types that are all handled through their common base. Each add method
 * creates its row and passes it to append, which takes ownership, joins it to the focus group,
 * styles it and hooks up focus tracking. Row indices follow the order of appending and stay valid,
 * because hiding a row does not remove it.
 */
#include "ui/UiComponentList.h"

#include "ui/UiStyleManager.h"

namespace ui {

UiComponentList::UiComponentList(Localizer* localizer, UiStyleManager* styleManager,
                                 PylonSoundengine* engine, lv_obj_t* parent, lv_group_t* group)
    : localizer_(localizer),
      styleManager_(styleManager),
      engine_(engine),
      parent_(parent),
      group_(group),
      container_(lv_list_create(parent)) {
    lv_obj_set_scrollbar_mode(container_, LV_SCROLLBAR_MODE_OFF);
    styleManager_->addStyle(container_, 8);
}

UiComponentList::~UiComponentList() {
    // Rows and focus records share an index. The callbacks must go while both still exist: members
    // are destroyed in reverse order, so the records would be freed before the rows.
    for (std::size_t i = 0; i < rows_.size(); ++i) {
        lv_obj_remove_event_cb_with_user_data(rows_[i]->rowObject(), onRowFocused,
                                              focusRecords_[i].get());
    }
}

int UiComponentList::addParam(BaseElement* element) {
    // Only parameter rows are entered here, so positions differ from row indices: after one
    // button, the first parameter is row 1 but element 0.
    elements_.push_back(element);
    return append(std::make_unique<UiComponentListParam>(localizer_, engine_, container_, element));
}

int UiComponentList::addButton(const char* text, std::function<void()> action) {
    return append(std::make_unique<UiComponentListButton>(localizer_, engine_, container_, text,
                                                          std::move(action)));
}

int UiComponentList::addButton(int textId, std::function<void()> action) {
    return append(std::make_unique<UiComponentListButton>(localizer_, engine_, container_, textId,
                                                          std::move(action)));
}

int UiComponentList::addCustomTextParam(BaseElement* element, const char* name,
                                        std::function<void()> action) {
    elements_.push_back(element);
    return append(std::make_unique<UiComponentListCustomTextParam>(
        localizer_, engine_, container_, element, name, std::move(action)));
}

int UiComponentList::append(std::unique_ptr<UiComponentListElement> row) {
    // Fetched before the move, which leaves row null.
    lv_obj_t* object = row->rowObject();
    rows_.push_back(std::move(row));
    if (group_ != nullptr) lv_group_add_obj(group_, object);
    styleManager_->addStyleForSelector(object, 8, UiStyleManager::SELECTOR_DEFAULT);
    styleManager_->addStyleForSelector(object, 9, UiStyleManager::SELECTOR_FOCUS_KEY);
    const int index = static_cast<int>(rows_.size()) - 1;
    // Each record has its own heap allocation, so the address given to LVGL survives when the
    // vector grows. It points at focusedIndex_ inside this list, which is why the list must not be
    // copied.
    focusRecords_.push_back(std::make_unique<FocusRecord>(FocusRecord{&focusedIndex_, index}));
    lv_obj_add_event_cb(object, onRowFocused, LV_EVENT_FOCUSED, focusRecords_.back().get());
    rowCount_ = static_cast<int>(rows_.size());
    return rowCount_ - 1;
}

// Static, as LVGL takes a plain function pointer; the record supplies the place to write to.
void UiComponentList::onRowFocused(lv_event_t* event) {
    auto* record = static_cast<FocusRecord*>(lv_event_get_user_data(event));
    *record->focusedIndex = record->index;
}

void UiComponentList::refreshAll() {
    for (const auto& row : rows_) row->refreshValue();
}

void UiComponentList::relocalizeAll() {
    for (const auto& row : rows_) row->relocalize();
}

lv_obj_t* UiComponentList::rowObject(unsigned index) const {
    // A negative index passed in converts to a huge unsigned value and so also yields null.
    return index < rows_.size() ? rows_[index]->rowObject() : nullptr;
}

void UiComponentList::hideRow(int index) {
    // The row keeps its index and is still refreshed and relocalized. Unlike rowObject, this needs
    // an index below the row count.
    lv_obj_add_flag(rows_[static_cast<std::size_t>(index)]->rowObject(), LV_OBJ_FLAG_HIDDEN);
}

}  // namespace ui
