// Asks before the current chord key map is cleared, naming the map; opened from the chord MORE
// page, to which confirming and cancelling both return.
#pragma once

#include <array>
#include <memory>

#include "ui/UiComponentTitledRect.h"
#include "ui/UiScreenBase.h"

namespace ui {

class UiScreenConfirmClearKeyMap : public UiScreenBase {
  public:
    static constexpr int CHORD_MORE_PAGE = 17;

    explicit UiScreenConfirmClearKeyMap(const ui_screen_construction_args_t& args);
    ~UiScreenConfirmClearKeyMap() override;

    void onSoftButton0Press() override { clear(); }
    void onEnterPress() override { clear(); }
    void onEncoderPress() override { clear(); }
    void onSoftButton3Press() override;
    void redraw() override;

    const char* messageText() const { return messageText_.data(); }
    lv_obj_t* titleLabel() const { return box_->titleLabel(); }

  private:
    void clear();

    std::unique_ptr<UiComponentTitledRect> box_;
    lv_obj_t* messageLabel_ = nullptr;
    std::array<char, 64> messageText_{};
};

}  // namespace ui
