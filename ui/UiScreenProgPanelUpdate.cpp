#include "ui/UiScreenProgPanelUpdate.h"

#include "ui/PylonUiMain.h"
#include "ui/UiStyleManager.h"
#include "ui/text/Localizer.h"

namespace ui {
namespace {

constexpr int TITLE = 333;     // "PANEL FW UPDATE"
constexpr int RUNNING = 1083;  // "UPDATE IN PROGRESS"
constexpr int COMPLETE = 1084;
constexpr int FAILED = 1073;       // "UPDATE FAILED"
constexpr int POWER_CYCLE = 1082;  // "PLEASE POWER-CYCLE YOUR INSTRUMENT"

}  // namespace

UiScreenProgPanelUpdate::UiScreenProgPanelUpdate(const ui_screen_construction_args_t& args)
    : UiScreenProgBase(args),
      frame_(std::make_unique<UiComponentTitledRect>(localizer_, styleManager_, screenObject_)) {
    body_ = lv_label_create(screenObject_);
    styleManager_->addStyle(body_, 2);
    lv_obj_set_style_text_align(body_, LV_TEXT_ALIGN_CENTER, 0);
    lv_obj_align(body_, LV_ALIGN_CENTER, 0, 0);
}

void UiScreenProgPanelUpdate::redraw() {
    if (localizer_ == nullptr) return;
    lv_label_set_text_static(frame_->titleLabel(), localizer_->lookup(TITLE));
    const bool running = uiMain_ != nullptr && uiMain_->panelUpdateRunning_;
    const bool failed = !running && uiMain_ != nullptr && uiMain_->panelUpdateStatus_ != 0;
    if (!failed) {
        lv_label_set_text_static(body_, localizer_->lookup(running ? RUNNING : COMPLETE));
        return;
    }
    // The panel controller stays stopped after a failed write: only a power cycle restarts it.
    lv_label_set_text_fmt(body_, "%s\n\n%s", localizer_->lookup(FAILED),
                          localizer_->lookup(POWER_CYCLE));
}

}  // namespace ui
