// The base of the parameter pages behind the panel's MORE buttons, and of the MIDI, CV, menu,
// tuning-menu and sequence pages built the same way: a left frame with the title, a framed list
// of rows with a scroll bar, and the MORE button element whose LED the page lights while shown.
// A page is built by its constructor, then init adds its soft buttons and calls build with the
// page's row names; a page with rows of its own overrides addRows.
#pragma once

#include <memory>
#include <span>

#include "ui/UiComponentList.h"
#include "ui/UiComponentV9Rect.h"
#include "ui/UiScreenBase.h"

class GlobalPanelToggle;

namespace ui {

class UiScreenMoreBase : public UiScreenBase {
  public:
    static constexpr int TRACK_TOP = 0;
    static constexpr int THUMB_TRAVEL = 38;

    UiScreenMoreBase(const ui_screen_construction_args_t& args, int titleTextId);
    ~UiScreenMoreBase() override;

    // Adds the rows (a parameter row per element name found in the panel state) and lays the
    // page out; called once.
    void build(std::span<const char* const> rowNames);

    int addParamRow(BaseElement* element);
    int addButtonRow(const char* text, std::function<void()> action);
    int addButtonRow(int textId, std::function<void()> action);
    // Shows soft button 0 pressed or released, sending the event only when its state differs.
    void setSoftButton0Pressed(bool pressed);
    // G MOD EDIT of a page of the pair (normal, global): flips the global pages, switches the
    // engine's controller map and, unless a timbre change is pending, shows the other page of
    // the pair (or the home page when that one is already shown).
    void toggleGlobalPages(int normalPage, int globalPage);
    // Activates the row that has the focus in the page's group.
    void activateFocusedRow();

    void update() override;
    void onEnterPress() override { activateFocusedRow(); }
    void onEncoderPress() override { onEnterPress(); }
    void onShow() override;
    void onHide() override;
    void redraw() override { relocalize(); }
    // Every row, also those scrolled off the display.
    void refreshValues() override { list_->refreshAll(); }
    void relocalize();

    int titleTextId() const { return titleTextId_; }
    // The section element init hands the page after every screen exists.
    void setMoreButton(GlobalPanelToggle* button) { moreButton_ = button; }
    GlobalPanelToggle* moreButton() const { return moreButton_; }
    UiComponentList& list() { return *list_; }
    const UiComponentV9Scroll<4, 54>& scrollBar() const { return scroll_; }
    lv_obj_t* titleLabel() const { return titleLabel_; }

  protected:
    // The page's rows in order; the base adds a parameter row per name.
    virtual void addRows(std::span<const char* const> rowNames);
    // The page's MORE button LED: 127 lit, 0 dark.
    void setMoreLed(int level);
    // The element of a row name, or null.
    BaseElement* elementNamed(const char* name) const;

    UiComponentV9Rect<63, 54> leftFrame_;
    UiComponentV9Rect<186, 54> listFrame_;
    UiComponentV9Scroll<4, 54> scroll_;
    std::unique_ptr<UiComponentList> list_;
    int titleTextId_;
    lv_obj_t* titleLabel_ = nullptr;
    GlobalPanelToggle* moreButton_ = nullptr;

  private:
    void refreshVisibleRows();
};

}  // namespace ui
