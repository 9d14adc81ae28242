// The patch-lock confirmation (45), shown when the sequence page is to load a sequence that
// carries a patch lock: SEQ + PATCH loads it with its locked patch, LOAD SEQ without. While the
// sequencer runs and changes are not immediate, the load waits for the end of the sequence.
#pragma once

#include <array>

#include "ui/UiComponentV9Rect.h"
#include "ui/UiScreenBase.h"

namespace ui {

class UiScreenConfirmSeqPatchLock : public UiScreenBase {
  public:
    explicit UiScreenConfirmSeqPatchLock(const ui_screen_construction_args_t& args);
    ~UiScreenConfirmSeqPatchLock() override;

    void onSoftButton0Press() override { load(true); }
    void onSoftButton3Press() override { load(false); }
    void redraw() override;

    lv_obj_t* questionLabel() const { return questionLabel_; }
    lv_obj_t* nameLabel() const { return nameLabel_; }
    const char* nameText() const { return nameText_.data(); }

    // The sequence to load, filled in by the sequence page before it shows the screen.
    int sequence_ = 0;
    int bank_ = 0;

  private:
    void load(bool withPatch);

    UiComponentV9Rect<250, 51> frame_;
    lv_obj_t* questionLabel_ = nullptr;
    lv_obj_t* nameLabel_ = nullptr;
    std::array<char, 48> nameText_{};
};

}  // namespace ui
