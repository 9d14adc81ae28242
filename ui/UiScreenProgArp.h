// The arpeggiator page (mode 3): LENGTH, GATE LENGTH, GATE PROB and LOCK LOOP edited through
// the focus and the data knob, the 64-step rest pattern on the program/step buttons in four
// pages, RESET held on soft button 0 and the three switches on soft buttons 1 to 3.
#pragma once

#include <array>
#include <memory>

#include "ui/UiComponentV9Rect.h"
#include "ui/UiScreenBase.h"

class BaseElement;
class GlobalVirtualToggle;

namespace ui {

class UiScreenProgSavePatch;

class UiScreenProgArp : public UiScreenProgBase {
  public:
    static constexpr int SCREEN_ID = 28;
    static constexpr int COLUMNS = 4;
    static constexpr int PAGES = 4;
    static constexpr int STEPS_PER_PAGE = 16;

    UiScreenProgArp(const ui_screen_construction_args_t& args, UiScreenProgSavePatch& save);
    ~UiScreenProgArp() override;

    void update() override;
    void onSoftButton0Press() override { holdReset(true); }
    void onSoftButton0Release() override { holdReset(false); }
    void onSoftButton1Press() override { toggleSwitch(0); }
    void onSoftButton2Press() override { toggleSwitch(1); }
    void onSoftButton3Press() override { toggleSwitch(2); }
    void onShow() override;
    void redraw() override;

    void onInitUsedElsewhere() override { initHold_ = 2; }
    void onProgStepPress() override;
    void onInitPress() override { initHold_ = 1; }
    void onInitRelease() override;
    void onSavePress() override;
    void onCompare(bool pressed) override;
    void onPageIncPress() override;
    void onPageDecPress() override;
    void enterPage() override;
    void updatePage() override;

    int page() const { return page_; }
    lv_obj_t* valueLabel(int column) const { return columns_[column].value; }
    BaseElement* columnElement(int column) const;

    UiScreenProgSavePatch& savePatchScreen_;

  private:
    struct Column {
        UiScreenProgArp* screen = nullptr;
        int index = 0;
        std::unique_ptr<UiComponentV9Rect<63, 54>> frame;
        std::unique_ptr<UiComponentV9Rect<63, 43>> valueFrame;
        lv_obj_t* title = nullptr;
        lv_obj_t* box = nullptr;
        lv_obj_t* value = nullptr;
        std::array<char, 16> text{};
    };
    static void onValueEvent(lv_event_t* event);
    void holdReset(bool held);
    void toggleSwitch(int which);
    void syncSwitches();
    void refocus();
    int patternLength() const;
    GlobalVirtualToggle* switchElement(int which) const;

    std::array<Column, COLUMNS> columns_{};
    int initHold_ = 0;
    int page_ = 0;
};

}  // namespace ui
