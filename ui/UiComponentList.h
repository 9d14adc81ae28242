// A scrolling list of rows for the encoder: parameter rows that show an element's name and value
// and hand the element to the endless encoder while focused, and button rows that run an action
// when the encoder is pushed. The list owns its rows; rows are appended once and never removed.
#pragma once

#include <functional>
#include <memory>
#include <vector>

#include <lvgl.h>

#include "ui/UiComponentListRows.h"

class BaseElement;
class Localizer;
class PylonSoundengine;

namespace ui {

class UiStyleManager;

class UiComponentList {
  public:
    // group: the screen's focus group; null builds a list whose rows cannot take focus.
    UiComponentList(Localizer* localizer, UiStyleManager* styleManager, PylonSoundengine* engine,
                    lv_obj_t* parent, lv_group_t* group);
    virtual ~UiComponentList();
    UiComponentList(const UiComponentList&) = delete;
    UiComponentList& operator=(const UiComponentList&) = delete;

    // Each append returns the new row's index.
    int addParam(BaseElement* element);
    int addButton(const char* text, std::function<void()> action);
    int addButton(int textId, std::function<void()> action);
    // name is shown untranslated and must outlive the list.
    int addCustomTextParam(BaseElement* element, const char* name, std::function<void()> action);

    void refreshAll();
    void relocalizeAll();
    // The row object of a row, or null for an index not below the row count.
    lv_obj_t* rowObject(unsigned index) const;
    void hideRow(int index);

    lv_obj_t* container() const { return container_; }
    int rowCount() const { return rowCount_; }
    UiComponentListElement* row(int index) const {
        return rows_[static_cast<std::size_t>(index)].get();
    }
    // The elements of the parameter rows, in order of appending.
    const std::vector<BaseElement*>& elements() const { return elements_; }
    // The row that last took the focus (0 at start).
    int focusedIndex() const { return focusedIndex_; }

  private:
    struct FocusRecord {
        int* focusedIndex;
        int index;
    };
    int append(std::unique_ptr<UiComponentListElement> row);
    static void onRowFocused(lv_event_t* event);

    Localizer* localizer_;
    UiStyleManager* styleManager_;
    PylonSoundengine* engine_;
    lv_obj_t* parent_;
    lv_group_t* group_;
    lv_obj_t* container_;
    std::vector<std::unique_ptr<UiComponentListElement>> rows_;
    std::vector<BaseElement*> elements_;
    int focusedIndex_ = 0;
    int rowCount_ = 0;
    std::vector<std::unique_ptr<FocusRecord>> focusRecords_;
};

}  // namespace ui
