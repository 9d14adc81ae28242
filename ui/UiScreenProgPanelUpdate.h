// The home page of the panel-update mode: says that the front-panel controller is being
// reprogrammed, and that it is done or failed, after which the instrument wants a power cycle.
#pragma once

#include <memory>

#include "ui/UiComponentTitledRect.h"
#include "ui/UiScreenBase.h"

namespace ui {

class UiScreenProgPanelUpdate : public UiScreenProgBase {
  public:
    explicit UiScreenProgPanelUpdate(const ui_screen_construction_args_t& args);

    void redraw() override;
    // The program buttons select no page while the panel is reprogrammed.
    void showBankPage() override {}
    void showPatchPage() override {}
    void showSeqPage() override {}
    void showStepPage() override {}
    void showArpPage() override {}
    void showModMapPage() override {}

    const char* bodyText() const { return lv_label_get_text(body_); }

  private:
    std::unique_ptr<UiComponentTitledRect> frame_;
    lv_obj_t* body_ = nullptr;
};

}  // namespace ui
