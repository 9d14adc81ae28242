/*
 * Shows four version lines from member text buffers, next to parameter and action rows. The
 * constructor fills the buffers with placeholders, the inherited build then calls addRows, which
 * hands the rows pointers into them, and redraw formats the current numbers in place before
 * relocalize goes over the rows. The order matters: redraw writes to titleLabel_, which is null
 * until build has run.
 */
#include "ui/UiScreenMenu.h"

#include <cstdio>

#include "elements/PanelProcessor.h"
#include "elements/PanelState.h"
#include "engine/PylonSoundengine.h"
#include "storage/UserSettingsManager.h"
#include "ui/PylonUiMain.h"
#include "ui/text/Localizer.h"

#ifndef PYLON_BUILD_COMMIT
#define PYLON_BUILD_COMMIT "00000000"
#endif

namespace ui {
namespace {

constexpr int FIRMWARE_UPDATE = 1062;
constexpr int RESET_SETTINGS = 1059;

}  // namespace

UiScreenMenu::UiScreenMenu(const ui_screen_construction_args_t& args)
    : UiScreenMoreBase(args, TITLE_TEXT) {
    std::snprintf(version_.data(), version_.size(), "VERSION: %s.%s.%s", "1", "4", "0");
    std::snprintf(build_.data(), build_.size(), "SE BUILD: %s", PYLON_BUILD_COMMIT);
    std::snprintf(fpga_.data(), fpga_.size(), "FPGA BUILD: unknown");
    std::snprintf(panel_.data(), panel_.size(), "PANEL VERSION: unknown");
}

// Ignores the names passed in, since the rows are fixed here. Without a panel state the three
// parameter rows are left out and the version line becomes row 0, which build takes as the default
// focus.
void UiScreenMenu::addRows(std::span<const char* const> /*rowNames*/) {
    if (panelState_ != nullptr) {
        addParamRow(&panelState_->showParamChanges);
        addParamRow(&panelState_->paramChangeTime);
        addParamRow(&panelState_->knobMode);
    }
    auto none = [] {};
    addButtonRow(version_.data(), none);
    addButtonRow(panel_.data(), none);
    addButtonRow(build_.data(), none);
    addButtonRow(fpga_.data(), none);
    addButtonRow(FIRMWARE_UPDATE, [this] {
        if (uiMain_ != nullptr) uiMain_->showScreen(FW_UPDATE_SCREEN);
    });
    addButtonRow(RESET_SETTINGS, [this] {
        if (uiMain_ != nullptr && uiMain_->userSettingsManager_ != nullptr) {
            uiMain_->userSettingsManager_->resetToDefaults();
        }
    });
}

void UiScreenMenu::redraw() {
    std::snprintf(version_.data(), version_.size(), "VERSION: %s.%s.%s", "1", "4", "0");
    if (engine_ != nullptr) {
        // A relaxed load is enough for a lone number that is only printed; 0x1A2B shows as "FPGA
        // BUILD: 1A2B".
        std::snprintf(
            fpga_.data(), fpga_.size(), "FPGA BUILD: %X",
            static_cast<unsigned>(engine_->windows_.fpgaBuild_.load(std::memory_order_relaxed)));
        std::snprintf(panel_.data(), panel_.size(), "PANEL VERSION: v%d",
                      static_cast<int>(engine_->panelProcessor_.panelVersion_.load()));
    }
    relocalize();
    lv_label_set_text_static(titleLabel_,
                             localizer_ != nullptr ? localizer_->lookup(TITLE_TEXT) : "");
}

}  // namespace ui
