// The init-patch confirmation (screen 40): the initial patch into the sound being played, both
// timbres with the globals or one timbre; nothing on the card changes.
#pragma once

#include <memory>

#include "ui/UiComponentTitledRect.h"
#include "ui/UiScreenBase.h"

namespace ui {

class UiScreenConfirmInitPatch : public UiScreenBase {
  public:
    static constexpr int INITIAL_SLOT = 258;
    explicit UiScreenConfirmInitPatch(const ui_screen_construction_args_t& args);
    ~UiScreenConfirmInitPatch() override;

    void onSoftButton0Press() override { initPatch(); }
    void onSoftButton1Press() override { initTimbre(0); }
    void onSoftButton2Press() override { initTimbre(1); }
    void onSoftButton3Press() override { showHomePage(); }
    void onEnterPress() override { initPatch(); }
    void onEncoderPress() override { initPatch(); }
    void redraw() override;

    void initPatch();
    void initTimbre(int timbre);
    lv_obj_t* messageLabel() const { return messageLabel_; }

  private:
    void showHomePage();

    std::unique_ptr<UiComponentTitledRect> box_;
    lv_obj_t* messageLabel_ = nullptr;
};

}  // namespace ui
