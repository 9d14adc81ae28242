// The base of the parameter pages behind the panel's MORE buttons, and of the MIDI, CV, menu,
// tuning-menu and sequence pages built the same way: a title text and the MORE button element
// whose LED the page lights while it is shown.
#pragma once

#include "ui/UiScreenBase.h"

class GlobalPanelToggle;

namespace ui {

class UiScreenMoreBase : public UiScreenBase {
  public:
    UiScreenMoreBase(const ui_screen_construction_args_t& args, int titleTextId);

    int titleTextId() const { return titleTextId_; }
    // The section element init hands the page after every screen exists.
    void setMoreButton(GlobalPanelToggle* button) { moreButton_ = button; }
    GlobalPanelToggle* moreButton() const { return moreButton_; }

  protected:
    int titleTextId_;
    GlobalPanelToggle* moreButton_ = nullptr;
};

}  // namespace ui
