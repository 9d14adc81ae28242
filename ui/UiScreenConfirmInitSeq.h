// The init-sequence confirmation (44): INIT makes the chosen sequence current with the default
// content as an unsaved edit (its stored file keeps the saved sequence); CANCEL leaves it.
#pragma once

#include <memory>

#include "ui/UiComponentTitledRect.h"
#include "ui/UiScreenBase.h"

class Sequencer;

namespace ui {

class UiScreenConfirmInitSeq : public UiScreenBase {
  public:
    explicit UiScreenConfirmInitSeq(const ui_screen_construction_args_t& args);
    ~UiScreenConfirmInitSeq() override;

    // INIT, enter or the encoder push: initialise; CANCEL: back to the current program page.
    void onSoftButton0Press() override { initialise(); }
    void onEnterPress() override { initialise(); }
    void onEncoderPress() override { initialise(); }
    void onSoftButton3Press() override { showHomePage(); }
    void redraw() override;

    lv_obj_t* titleLabel() const { return box_->titleLabel(); }
    lv_obj_t* bodyLabel() const { return bodyLabel_; }

    // The sequence to initialise, filled in by the sequence page before it shows the screen.
    int bank_ = 0;
    int sequence_ = 0;

  private:
    void initialise();
    void showHomePage();

    std::unique_ptr<UiComponentTitledRect> box_;
    lv_obj_t* bodyLabel_ = nullptr;
};

}  // namespace ui
