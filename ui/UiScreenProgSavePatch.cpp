/*
 * Stores the current patch in a library slot picked with the program buttons. open() copies the
 * current slot into both source and destination and fills the name editor. Three state objects
 * then decide what the program, bank and patch buttons mean; their enter() sets the lights and, in
 * the last state, shows the editor. Its confirm calls save(), which stores the patch, makes the
 * destination current and goes back to the patch page. leavePage() ends the active state and
 * restores the button modes.
 */
#include "ui/UiScreenProgSavePatch.h"

#include <algorithm>
#include <cstdio>

#include "elements/PanelState.h"
#include "storage/PatchManager.h"
#include "ui/PylonUiMain.h"
#include "ui/UiPatchActions.h"
#include "ui/UiScreenEditName.h"
#include "ui/UiScreenProgBank.h"
#include "ui/UiStyleManager.h"
#include "ui/text/Localizer.h"

namespace ui {
namespace {

constexpr int FROM_TEXT = 931;
constexpr int TO_TEXT = 932;
constexpr int BLINKING = 4;
constexpr int WHILE_HELD = 1;
constexpr int STEADY = 2;

class SelectToPatch : public UiStateSavePatchBase {
  public:
    using UiStateSavePatchBase::UiStateSavePatchBase;
    void enter() override {
        screen_->lightSection(UiScreenProgBase::SECTION_PATCH);
        screen_->setProgButtons(*this, screen_->toPatch_, BLINKING, WHILE_HELD);
    }
    void onProgStep(int index) override {
        screen_->toPatch_ = index;
        // The lights are set in enter(), so the same state is asked for again to move the blink to
        // the new button.
        screen_->changeState(SavePatchMode::SelectToPatch);
    }
    void onBankButton() override { screen_->changeState(SavePatchMode::SelectToBank); }
};

class SelectToBank : public UiStateSavePatchBase {
  public:
    using UiStateSavePatchBase::UiStateSavePatchBase;
    void enter() override {
        screen_->lightSection(UiScreenProgBase::SECTION_BANK);
        screen_->setProgButtons(*this, screen_->toBank_, BLINKING, WHILE_HELD);
    }
    void onProgStep(int index) override {
        screen_->toBank_ = index;
        screen_->changeState(SavePatchMode::SelectToBank);
    }
    void onPatchButton() override { screen_->changeState(SavePatchMode::SelectToPatch); }
};

class EditingName : public UiStateSavePatchBase {
  public:
    using UiStateSavePatchBase::UiStateSavePatchBase;
    void enter() override {
        screen_->lightSection(UiScreenProgBase::SECTION_PATCH);
        // STEADY also makes setProgButtons() write the levels, so the destination stays lit and
        // the other 15 buttons are dark.
        screen_->setProgButtons(*this, screen_->toPatch_, STEADY, STEADY);
        UiScreenEditName* editor = screen_->editNameScreen_;
        if (editor == nullptr) return;
        // 65 is this screen's own number. The callback is passed by address, so it has to stay a
        // member.
        editor->prepare(65, &screen_->savePatchCallback_, UiScreenProgSavePatch::TITLE_TEXT);
        screen_->showEditor();
    }
};

}  // namespace

UiScreenProgSavePatch::UiScreenProgSavePatch(const ui_screen_construction_args_t& args)
    : UiScreenProgBase(args),
      box_(std::make_unique<UiComponentTitledRect>(localizer_, styleManager_, screenObject_)) {
    setState(SavePatchMode::SelectToPatch, std::make_unique<SelectToPatch>(this));
    setState(SavePatchMode::SelectToBank, std::make_unique<SelectToBank>(this));
    setState(SavePatchMode::EditingName, std::make_unique<EditingName>(this));
    savePatchCallback_ = [this](std::string name) { save(name); };
    fromLabel_ = lv_label_create(screenObject_);
    styleManager_->addStyle(fromLabel_, 4);
    lv_obj_set_pos(fromLabel_, 12, 25);
    toLabel_ = lv_label_create(screenObject_);
    styleManager_->addStyle(toLabel_, 4);
    lv_obj_set_pos(toLabel_, 28, 39);
    // These labels get their places in redraw(), because each starts where the text before it
    // ends.
    for (lv_obj_t*& label : valueLabels_) {
        label = lv_label_create(screenObject_);
        styleManager_->addStyle(label, 3);
        lv_label_set_text_static(label, ": ");
    }
    makeSoftButton(0, 58);  // "CONFIRM"
    makeSoftButton(3, 50);  // "CANCEL"
}

UiScreenProgSavePatch::~UiScreenProgSavePatch() = default;

void UiScreenProgSavePatch::open() {
    storage::PatchManager* patches = uiMain_ != nullptr ? uiMain_->patches_ : nullptr;
    if (patches != nullptr) {
        // The destination starts as the source, so confirming at once saves to the current slot:
        // bank 2, patch 5 shows as :B03:P06 on both lines. The fields are set before enterMode()
        // because onShow() starts SelectToPatch, which lights toPatch_.
        fromPatch_ = toPatch_ = patches->currentPatch_;
        fromBank_ = toBank_ = patches->currentBank_;
        if (editNameScreen_ != nullptr) {
            // The name is loaded only here, so choosing another destination or entering
            // EditingName again does not reload it.
            editNameScreen_->loadName(patches->workingNames_[patches->selectedSlot()], 16, 0);
        }
    }
    enterMode(65, SECTION_PATCH, 10);
}

void UiScreenProgSavePatch::showEditor() {
    if (uiMain_ != nullptr) uiMain_->showScreen(PylonUiMain::EDIT_NAME_SCREEN);
}

// Names lie in one flat list, 16 to a bank, so bank 2, patch 5 is entry 37; both arguments must be
// 0 to 15. NONE is static because the returned reference has to outlive the call.
const std::string& UiScreenProgSavePatch::shownName(int bank, int patch) const {
    static const std::string NONE;
    if (uiMain_ == nullptr || uiMain_->patches_ == nullptr) return NONE;
    return uiMain_->patches_->workingNames_[static_cast<std::size_t>(bank * 16 + patch)];
}

void UiScreenProgSavePatch::redraw() {
    auto text = [this](int id) { return localizer_ != nullptr ? localizer_->lookup(id) : ""; };
    lv_label_set_text_static(box_->titleLabel(), text(TITLE_TEXT));
    lv_label_set_text_static(fromLabel_, text(FROM_TEXT));
    lv_label_set_text_static(toLabel_, text(TO_TEXT));
    auto slotText = [](std::array<char, 18>& out, int bank, int patch) {
        std::snprintf(out.data(), out.size(), ":B%02d:P%02d ", std::clamp(bank, 0, 15) + 1,
                      std::clamp(patch, 0, 15) + 1);
    };
    slotText(fromSlotText_, fromBank_, fromPatch_);
    slotText(toSlotText_, toBank_, toPatch_);
    // Static text is only pointed to, which suits the member buffers; lv_label_set_text() copies,
    // so the name labels do not depend on the library's strings staying put.
    lv_label_set_text_static(valueLabels_[0], fromSlotText_.data());
    lv_label_set_text(valueLabels_[1], shownName(fromBank_, fromPatch_).c_str());
    lv_label_set_text_static(valueLabels_[2], toSlotText_.data());
    lv_label_set_text(valueLabels_[3], shownName(toBank_, toPatch_).c_str());
    // Each label is aligned to the one on its left, so the slot text must be placed before the
    // name that follows it.
    lv_obj_align_to(valueLabels_[0], fromLabel_, LV_ALIGN_OUT_RIGHT_TOP, 0, 0);
    lv_obj_align_to(valueLabels_[1], valueLabels_[0], LV_ALIGN_OUT_RIGHT_TOP, 0, 0);
    lv_obj_align_to(valueLabels_[2], toLabel_, LV_ALIGN_OUT_RIGHT_TOP, 0, 0);
    lv_obj_align_to(valueLabels_[3], valueLabels_[2], LV_ALIGN_OUT_RIGHT_TOP, 0, 0);
}

void UiScreenProgSavePatch::lightSection(int section) {
    if (uiMain_ != nullptr) uiMain_->setPageLeds(section);
}

void UiScreenProgSavePatch::setProgButtons(UiStateSavePatchBase& state, int chosen, int chosenMode,
                                           int otherMode) {
    if (panelState_ == nullptr) return;
    for (int i = 0; i < 16; ++i) {
        GlobalPanelToggle& button = panelState_->stepButton[i];
        state.setLedMode(button, i == chosen ? chosenMode : otherMode);
        // Levels are written only for steady lights; the blinking states leave them alone. With
        // chosen at 3, button 3 gets 127 and the others 0.
        if (chosenMode == STEADY) button.ledLevel_ = i == chosen ? 127 : 0;
    }
}

void UiScreenProgSavePatch::onProgStepPress() {
    if (uiMain_ == nullptr) return;
    const int index = uiMain_->requests_.progStepPressIndex_.get();
    if (index >= 0 && index < 16) currentState()->onProgStep(index);
}

void UiScreenProgSavePatch::onMoreButton(int /*moreButton*/) {
    // The save ends: the patch page becomes the mode page, the framework shows the More page.
    if (uiMain_ == nullptr) return;
    // leave() is not used, as it would ask for screen 26. leavePage() comes before the patch
    // page's enterPage(), so that restoring the button modes cannot undo the lights that page
    // sets.
    uiMain_->setPageLeds(SECTION_PATCH);
    leavePage();
    uiMain_->setCurrentMode(1);
    if (UiScreenProgBase* patch = uiMain_->modeScreen(1)) patch->enterPage();
}

void UiScreenProgSavePatch::enterPage() {
    if (panelState_ == nullptr) return;
    panelState_->saveButton.ledLevel_ = 127;
    panelState_->programmerPage.ledLevel_ = 0;
}

void UiScreenProgSavePatch::leavePage() {
    if (panelState_ != nullptr) panelState_->saveButton.ledLevel_ = 0;
    currentState()->exit();
    currentState()->restoreLedModes();
}

void UiScreenProgSavePatch::leave() {
    enterMode(26, SECTION_PATCH, 1);
}

void UiScreenProgSavePatch::save(const std::string& name) {
    if (uiMain_ == nullptr || uiMain_->patches_ == nullptr) return;
    PatchSaveResult result = savePatchAs(*uiMain_, toBank_, toPatch_, name);
    // A refused name ends here with no screen change. A disk failure still makes the destination
    // current, and its popup is raised after the switch to the patch page.
    if (result == PatchSaveResult::NameRefused) {
        uiMain_->showPopup(FAILURE_TEXT);
        return;
    }
    makeCurrentAfterStore(*uiMain_, bankPage_, toBank_, toPatch_);
    enterMode(26, SECTION_PATCH, 1);
    if (result == PatchSaveResult::DiskFailed) uiMain_->showPopup(FAILURE_TEXT);
}

}  // namespace ui
