// The display test: the whole display alternates between full white and full black every three
// seconds while the screen is shown.
#pragma once

#include <cstdint>

#include "ui/UiComponentV9Rect.h"
#include "ui/UiScreenBase.h"

namespace ui {

class UiScreenOledTest : public UiScreenBase {
  public:
    static constexpr std::uint32_t PERIOD_MS = 3000;

    explicit UiScreenOledTest(const ui_screen_construction_args_t& args);
    ~UiScreenOledTest() override;

    void onShow() override { lv_timer_resume(timer_); }
    void onHide() override { lv_timer_pause(timer_); }

    // What the next tick fills the display with, then fills it.
    void tick();
    std::uint8_t nextLevel() const { return level_; }
    std::uint8_t shownLevel() const { return frame_.pixel(128, 32); }
    lv_timer_t* timer() const { return timer_; }

  private:
    void fill(std::uint8_t level);

    UiComponentV9Rect<256, 64> frame_;
    lv_timer_t* timer_ = nullptr;
    std::uint8_t level_ = 0;
};

}  // namespace ui
