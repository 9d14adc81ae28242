// Asks before the whole modulation map of the edited timbre(s) is reset; the stored patch
// keeps its map until it is saved.
#pragma once

#include <memory>

#include "ui/UiComponentTitledRect.h"
#include "ui/UiScreenBase.h"

namespace ui {

class UiScreenConfirmInitModMap : public UiScreenBase {
  public:
    explicit UiScreenConfirmInitModMap(const ui_screen_construction_args_t& args);
    ~UiScreenConfirmInitModMap() override;

    void onSoftButton0Press() override { confirm(); }
    void onEnterPress() override { confirm(); }
    void onEncoderPress() override { confirm(); }
    void onSoftButton3Press() override { showHomePage(); }
    void redraw() override;

    lv_obj_t* messageLabel() const { return messageLabel_; }

  private:
    void confirm();
    void showHomePage();

    std::unique_ptr<UiComponentTitledRect> box_;
    lv_obj_t* messageLabel_ = nullptr;
};

}  // namespace ui
