// The system menu: the three global display settings, the version lines of the program, the
// panel controller and the logic, the firmware update and the settings reset.
#pragma once

#include <array>
#include <span>

#include "ui/UiScreenMoreBase.h"

namespace ui {

class UiScreenMenu : public UiScreenMoreBase {
  public:
    static constexpr int TITLE_TEXT = 319;  // "MENU"
    static constexpr int FW_UPDATE_SCREEN = 74;
    static constexpr int TEXT_SIZE = 32;

    explicit UiScreenMenu(const ui_screen_construction_args_t& args);

    void redraw() override;

    const char* versionText() const { return version_.data(); }
    const char* buildText() const { return build_.data(); }
    const char* fpgaText() const { return fpga_.data(); }
    const char* panelText() const { return panel_.data(); }

  protected:
    void addRows(std::span<const char* const> rowNames) override;

  private:
    std::array<char, TEXT_SIZE> version_{};
    std::array<char, TEXT_SIZE> build_{};
    std::array<char, TEXT_SIZE> fpga_{};
    std::array<char, TEXT_SIZE> panel_{};
};

}  // namespace ui
