#include "ui/UiScreenProgPanelUpdate.h"

#include "ui/PylonUiMain.h"
#include "ui/UiStyleManager.h"
#include "ui/text/Localizer.h"

namespace ui {
namespace {

constexpr int TITLE = 333;     // "PANEL FW UPDATE"
constexpr int RUNNING = 1083;  // "UPDATE IN PROGRESS"
constexpr int COMPLETE = 1084;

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
    lv_label_set_text_static(body_, localizer_->lookup(running ? RUNNING : COMPLETE));
}

}  // namespace ui
