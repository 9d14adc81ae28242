/*
 * Resets the 16 modulation slots of the timbre being edited, or of both timbres when they are
 * linked, once the user confirms. The work goes through PanelState slot by slot, and both
 * confirming and cancelling end at the home screen of the current mode.
 */
#include "ui/UiScreenConfirmInitModMap.h"

#include "elements/PanelState.h"
#include "ui/PylonUiMain.h"
#include "ui/UiStyleManager.h"
#include "ui/text/Localizer.h"

namespace ui {
namespace {

constexpr int CONFIRM = 58;
constexpr int CANCEL = 50;
constexpr int TITLE = 953;   // "INITIALIZE MOD MAP"
constexpr int NOTICE = 945;  // "THIS WILL NOT OVERWRITE\nTHE SAVED MOD MAP"
constexpr int SLOTS = 16;

}  // namespace

UiScreenConfirmInitModMap::UiScreenConfirmInitModMap(const ui_screen_construction_args_t& args)
    : UiScreenBase(args),
      box_(std::make_unique<UiComponentTitledRect>(localizer_, styleManager_, screenObject_)) {
    makeSoftButton(0, CONFIRM);
    makeSoftButton(3, CANCEL);
    messageLabel_ = lv_label_create(screenObject_);
    styleManager_->addStyle(messageLabel_, 3);
    styleManager_->addStyle(messageLabel_, 25);
    lv_obj_set_style_text_align(messageLabel_, LV_TEXT_ALIGN_CENTER, 0);
    lv_obj_align(messageLabel_, LV_ALIGN_TOP_MID, 0, 24);
}

UiScreenConfirmInitModMap::~UiScreenConfirmInitModMap() = default;

void UiScreenConfirmInitModMap::redraw() {
    if (localizer_ == nullptr) return;
    lv_label_set_text_static(box_->titleLabel(), localizer_->lookup(TITLE));
    // This call copies the text into the label, while the title above only keeps the pointer it is
    // given.
    lv_label_set_text(messageLabel_, localizer_->lookup(NOTICE));
}

// Every slot of the edited timbre(s) emptied; solo and mute stay.
void UiScreenConfirmInitModMap::confirm() {
    if (panelState_ != nullptr) {
        // Both values are read once before the loop, so a change of link or timbre partway cannot
        // leave some slots reset in one timbre and the rest in another.
        const bool linked = panelState_->linkedEdit_.load();
        const int timbre = panelState_->displayTimbre_.load();
        for (int slot = 0; slot < SLOTS; ++slot) {
            // Linked editing takes precedence over the displayed timbre. Without it, a display
            // value other than 0 or 1 resets nothing.
            if (linked)
                panelState_->initModMapSlotBoth(slot);
            else if (timbre == 0 || timbre == 1)
                panelState_->initModMapSlot(timbre, slot);
        }
    }
    showHomePage();
}

void UiScreenConfirmInitModMap::showHomePage() {
    if (uiMain_ != nullptr) uiMain_->showScreen(homeScreenForMode(uiMain_->currentMode()));
}

}  // namespace ui
