#include "ui/UiScreenConfirmClearKeyMap.h"

#include <cstdio>

#include "elements/PanelState.h"
#include "ui/PylonUiMain.h"
#include "ui/UiStyleManager.h"
#include "ui/text/Localizer.h"

namespace ui {
namespace {

constexpr int CONFIRM = 58;
constexpr int CANCEL = 50;
constexpr int TITLE = 497;    // "CLEAR CURRENT KEY MAP"
constexpr int WARNING = 951;  // "WARNING! THIS WILL OVERWRITE\nKEY MAP"

}  // namespace

UiScreenConfirmClearKeyMap::UiScreenConfirmClearKeyMap(const ui_screen_construction_args_t& args)
    : UiScreenBase(args),
      box_(std::make_unique<UiComponentTitledRect>(localizer_, styleManager_, screenObject_)) {
    messageLabel_ = lv_label_create(screenObject_);
    styleManager_->addStyle(messageLabel_, 3);
    styleManager_->addStyle(messageLabel_, 25);
    lv_obj_set_style_text_align(messageLabel_, LV_TEXT_ALIGN_CENTER, 0);
    lv_obj_align(messageLabel_, LV_ALIGN_TOP_MID, 0, 24);
    lv_label_set_text_static(messageLabel_, messageText_.data());
    makeSoftButton(0, CONFIRM);
    makeSoftButton(3, CANCEL);
}

UiScreenConfirmClearKeyMap::~UiScreenConfirmClearKeyMap() = default;

void UiScreenConfirmClearKeyMap::redraw() {
    auto text = [this](int id) {
        return localizer_ != nullptr ? localizer_->lookup(static_cast<unsigned>(id)) : "";
    };
    lv_label_set_text_static(box_->titleLabel(), text(TITLE));
    // Every map, the second included, is named by its own number: the clear acts on it alone.
    const int map = panelState_ != nullptr ? panelState_->chordKeyMap.index_ : 0;
    std::snprintf(messageText_.data(), messageText_.size(), "%s %02d", text(WARNING), map + 1);
    lv_label_set_text_static(messageLabel_, messageText_.data());
}

void UiScreenConfirmClearKeyMap::clear() {
    if (panelState_ != nullptr) {
        // The engine empties the map in its next period and asks the pump to write the file.
        GlobalVirtualToggle& command = panelState_->chordFlag6;
        command.changed_.store(1, std::memory_order_release);
        panelState_->changedElementCallback_(&command);
    }
    if (uiMain_ != nullptr) uiMain_->showScreen(CHORD_MORE_PAGE);
}

void UiScreenConfirmClearKeyMap::onSoftButton3Press() {
    if (uiMain_ != nullptr) uiMain_->showScreen(CHORD_MORE_PAGE);
}

}  // namespace ui
