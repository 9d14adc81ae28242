/*
 * Loads the initial patch into the sound being played, either whole or into a single timbre. The
 * whole patch goes through the UI's recallSlot, while one timbre is recalled directly through the
 * patch manager. Each path ends at the home screen, and cancelling goes there without a recall.
 */
#include "ui/UiScreenConfirmInitPatch.h"

#include "storage/PatchManager.h"
#include "ui/PylonUiMain.h"
#include "ui/UiStyleManager.h"
#include "ui/text/Localizer.h"

namespace ui {

UiScreenConfirmInitPatch::UiScreenConfirmInitPatch(const ui_screen_construction_args_t& args)
    : UiScreenBase(args),
      box_(std::make_unique<UiComponentTitledRect>(localizer_, styleManager_, screenObject_)) {
    messageLabel_ = box_->makeMessageLabel();
    makeSoftButton(0, 65);  // "PATCH"
    makeSoftButton(1, 63);  // "TIMBRE A"
    makeSoftButton(2, 64);  // "TIMBRE B"
    makeSoftButton(3, 50);  // "CANCEL"
}

UiScreenConfirmInitPatch::~UiScreenConfirmInitPatch() = default;

void UiScreenConfirmInitPatch::redraw() {
    auto text = [this](int id) { return localizer_ != nullptr ? localizer_->lookup(id) : ""; };
    lv_label_set_text_static(box_->titleLabel(), text(943));
    lv_label_set_text_static(messageLabel_, text(944));
    lv_obj_align(messageLabel_, LV_ALIGN_TOP_MID, 0, 24);
}

void UiScreenConfirmInitPatch::initPatch() {
    if (uiMain_ == nullptr) return;
    uiMain_->recallSlot(INITIAL_SLOT, false);
    if (storage::PatchManager* patches = uiMain_->patches_) {
        // The selected slot's working name becomes the initial patch's name, while its entry in
        // patchNames_ is not written here. initTimbre leaves the working name alone.
        patches->workingNames_[static_cast<std::size_t>(patches->selectedSlot())] =
            patches->patchNames_[INITIAL_SLOT];
    }
    showHomePage();
}

// One timbre alone: the engine thread recalls only both at once, so the recall runs here,
// marked as a recall for the changed-element handler.
void UiScreenConfirmInitPatch::initTimbre(int timbre) {
    if (uiMain_ == nullptr) return;
    if (storage::PatchManager* patches = uiMain_->patches_) {
        // The flag has to be up before the first element changes and down again after the last;
        // left up, later edits would still count as part of a recall.
        uiMain_->recallInProgress_.store(true);
        patches->recallSlotToTimbre(INITIAL_SLOT, timbre);
        uiMain_->recallInProgress_.store(false);
    }
    showHomePage();
}

void UiScreenConfirmInitPatch::showHomePage() {
    // The home screen depends on the current mode, so it is looked up at the moment of leaving.
    if (uiMain_ != nullptr) uiMain_->showScreen(homeScreenForMode(uiMain_->currentMode()));
}

}  // namespace ui
