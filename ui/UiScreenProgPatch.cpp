/*
 * Lets the player choose and rename library patches. Encoder keys and program buttons both end in
 * selectPatch(), which recalls the patch, ends any compare, and brings the labels and button
 * lights up to date. Two banks are in play: the one selected on the bank page and the one holding
 * the current patch. While they differ, update() blinks the title and lightProgButtons(true)
 * leaves the program buttons dark. initHold_ ties together the press, use and release of the Init
 * button, and blocks copy and program presses while it is not 0.
 */
#include "ui/UiScreenProgPatch.h"

#include <array>
#include <cstdio>

#include "elements/PanelState.h"
#include "engine/PylonSoundengine.h"
#include "platform/MessageQueue.h"
#include "storage/PatchManager.h"
#include "ui/PylonUiMain.h"
#include "ui/UiPatchActions.h"
#include "ui/UiScreenEditName.h"
#include "ui/UiScreenProgBank.h"
#include "ui/UiScreenProgCopyPatch.h"
#include "ui/UiScreenProgPages.h"
#include "ui/UiScreenProgSavePatch.h"
#include "ui/UiStyleManager.h"
#include "ui/text/Localizer.h"

namespace ui {
namespace {

constexpr int STEADY = 2;
constexpr int BLINK_CYCLES = 5;
constexpr std::array<const char*, 8> VOICE_NUMBERS = {"1", "2", "3", "4", "5", "6", "7", "8"};

}  // namespace

UiScreenProgPatch::UiScreenProgPatch(const ui_screen_construction_args_t& args,
                                     UiScreenProgSavePatch& save)
    : UiScreenProgBase(args),
      savePatchScreen_(save),
      headerLeft_(screenObject_),
      headerRight_(screenObject_),
      listCanvas_(screenObject_) {
    headerLeft_.setPos(0, 0);
    headerRight_.setPos(125, 0);
    listCanvas_.setPos(0, 17);
    titleLabel_ = lv_label_create(screenObject_);
    styleManager_->addStyle(titleLabel_, 2);
    lv_obj_set_pos(titleLabel_, 7, 5);
    // LVGL keeps this pointer and makes no copy, so titleText_ must remain a member. redraw()
    // rewrites the buffer and sets it again so that the label is measured anew.
    lv_label_set_text_static(titleLabel_, titleText_.data());
    nameLabel_ = lv_label_create(screenObject_);
    styleManager_->addStyle(nameLabel_, 1);
    lv_obj_set_pos(nameLabel_, 7, 26);
    editedMarker_ = lv_label_create(screenObject_);
    styleManager_->addStyle(editedMarker_, 1);
    lv_obj_set_pos(editedMarker_, 232, 26);
    lv_label_set_text_static(editedMarker_, "*");
    lv_obj_add_flag(editedMarker_, LV_OBJ_FLAG_HIDDEN);
    for (int v = 0; v < VOICE_COUNT; ++v) {
        // A 15-pixel meter every 16 pixels leaves a gap of one: voice 0 starts at x 127, voice 7
        // at 127 + 16 * 7 = 239.
        voiceMeters_[v] = std::make_unique<UiComponentV9Rect<15, 12>>(screenObject_);
        voiceMeters_[v]->setPos(127 + 16 * v, 2);
        lv_obj_t* number = lv_label_create(screenObject_);
        styleManager_->addStyle(number, 4);
        styleManager_->addStyle(number, 13);
        lv_obj_set_pos(number, 131 + 16 * v, 3);
        lv_label_set_text_static(number, VOICE_NUMBERS[v]);
        voiceNumberLabels_[v] = number;
    }
    lv_obj_t* canvas = listCanvas_.canvas();
    lv_obj_add_event_cb(canvas, onListKey, LV_EVENT_KEY, this);
    lv_group_add_obj(group_, canvas);
    // In editing mode LVGL sends encoder steps to the focused canvas as LEFT and RIGHT keys;
    // otherwise they would move the focus within the group.
    lv_group_set_editing(group_, true);
    defaultFocus_ = canvas;
    makeSoftButton(0, 54);  // "EDIT NAME"
    makeSoftButton(1, 56);  // "ORGANIZE"
    makeSoftButton(2, 57);  // "ARRANGEMENT"
    renamePatchCallback_ = [this](std::string name) { renamePatch(name); };
}

UiScreenProgPatch::~UiScreenProgPatch() {
    // The canvas still exists here, since members are destroyed after this body. Unhooking it
    // first means no late key event can arrive with a dead this pointer.
    lv_obj_remove_event_cb_with_user_data(listCanvas_.canvas(), onListKey, this);
}

// The bank the program buttons pick from, which need not be the bank of the current patch; 0 while
// no bank page is attached.
int UiScreenProgPatch::selectedBank() const {
    return bankPage_ != nullptr ? bankPage_->selectedBank_ : 0;
}

void UiScreenProgPatch::selectPatch(int bank, int patch) {
    if (uiMain_ == nullptr) return;
    uiMain_->recallPatch(bank, patch);
    endCompare(*uiMain_);
    if (uiMain_->modMapPage_ != nullptr) uiMain_->modMapPage_->selectSlot(0);
    redraw();
    lightProgButtons(true);
    // update() stops blinking once the banks agree and may leave the title in its hidden phase, so
    // it is shown again here.
    lv_obj_clear_flag(titleLabel_, LV_OBJ_FLAG_HIDDEN);
    if (panelState_ != nullptr && panelState_->sendProgramChange.state_ != 0) {
        sendProgramChange(bank, patch);
    }
}

void UiScreenProgPatch::sendProgramChange(int bank, int patch) {
    if (uiMain_->uiToRouterQueue_ < 0) return;
    // The numbers go as asked; a full queue loses the message and the recall stands.
    const std::array<char, 3> m = {static_cast<char>(bank), static_cast<char>(patch), 0};
    platform::mqSend(uiMain_->uiToRouterQueue_, m.data(), m.size(), 0);
}

void UiScreenProgPatch::onListKey(lv_event_t* event) {
    auto* self = static_cast<UiScreenProgPatch*>(lv_event_get_user_data(event));
    const void* param = lv_event_get_param(event);
    if (param == nullptr) return;
    self->stepPatch(*static_cast<const std::uint32_t*>(param));
}

// Works on one flat slot number from 0 to 255, 16 patches to a bank. RIGHT from slot 15 gives 16,
// which is bank 1, patch 0; LEFT from 0 wraps to 255, bank 15, patch 15. Other keys change
// nothing.
void UiScreenProgPatch::stepPatch(std::uint32_t key) {
    if (uiMain_ == nullptr || uiMain_->patches_ == nullptr) return;
    int slot = uiMain_->patches_->selectedSlot();
    if (key == LV_KEY_LEFT) {
        slot = slot - 1 < 0 ? 255 : slot - 1;
    } else if (key == LV_KEY_RIGHT) {
        slot = slot + 1 > 255 ? 0 : slot + 1;
    } else {
        return;
    }
    selectPatch(slot / 16, slot % 16);
    // selectPatch() drew the title and lights against the bank selected before the step, so both
    // are drawn again once followBank() has been given the new bank.
    followBank(bankPage_, uiMain_->patches_->currentBank_);
    lightProgButtons(true);
    redraw();
}

void UiScreenProgPatch::lightProgButtons(bool bankTest) {
    if (panelState_ == nullptr || uiMain_ == nullptr || uiMain_->patches_ == nullptr) return;
    const storage::PatchManager& patches = *uiMain_->patches_;
    // With bankTest, a current patch in another bank lights nothing: patch 5 of bank 2 must not
    // look like patch 5 of the selected bank. Without it, the current patch is lit whichever bank
    // is selected.
    const bool bankShown = !bankTest || patches.currentBank_ == selectedBank();
    for (int i = 0; i < 16; ++i) {
        GlobalPanelToggle& button = panelState_->stepButton[i];
        button.ledMode_ = STEADY;
        button.ledLevel_ = bankShown && i == patches.currentPatch_ ? 127 : 0;
    }
}

void UiScreenProgPatch::onProgStepPress() {
    if (initHold_ != 0 || uiMain_ == nullptr) return;
    const int index = uiMain_->requests_.progStepPressIndex_.get();
    if (index < 0 || index > 15) return;
    if (uiMain_->currentScreen() != PylonUiMain::PATCH_PAGE) {
        uiMain_->showScreen(PylonUiMain::PATCH_PAGE);
    }
    // The press completes a bank choice: with bank 3 selected and the current patch in bank 0,
    // index 4 recalls bank 3, patch 4.
    selectPatch(selectedBank(), index);
}

void UiScreenProgPatch::redraw() {
    storage::PatchManager* patches = uiMain_ != nullptr ? uiMain_->patches_ : nullptr;
    // Keeps the index inside the 16 banks; the title counts from 1, so bank 0 reads BANK:01.
    const int bank = std::clamp(selectedBank(), 0, 15);
    // A bank name read from the card may be longer than the title holds: it is cut.
    std::snprintf(titleText_.data(), titleText_.size(), "BANK:%02d %s", bank + 1,
                  patches != nullptr ? patches->disk_.bankNames_[bank].c_str() : "");
    lv_label_set_text_static(titleLabel_, titleText_.data());
    if (patches != nullptr) {
        lv_label_set_text(nameLabel_, patches->workingNames_[patches->selectedSlot()].c_str());
    }
}

void UiScreenProgPatch::update() {
    if (engine_ != nullptr) {
        for (int v = 0; v < VOICE_COUNT; ++v) {
            const int grey = engine_->voiceMeterGrey(v);
            if (grey == meterGreys_[v]) continue;
            meterGreys_[v] = grey;
            voiceMeters_[v]->fillInside(lv_color_make(grey, grey, grey));
        }
    }
    if (panelState_ != nullptr) {
        if (patchEdited(*panelState_)) {
            lv_obj_clear_flag(editedMarker_, LV_OBJ_FLAG_HIDDEN);
        } else {
            lv_obj_add_flag(editedMarker_, LV_OBJ_FLAG_HIDDEN);
        }
    }
    if (uiMain_ == nullptr || uiMain_->patches_ == nullptr) return;
    if (uiMain_->patches_->currentBank_ == selectedBank()) return;
    // The title flips on every fifth cycle. titleShown_ is the state to apply next, not the
    // present one: it starts false, so the first flip hides the title and the second shows it.
    if (++blinkCount_ < BLINK_CYCLES) return;
    if (titleShown_) {
        lv_obj_clear_flag(titleLabel_, LV_OBJ_FLAG_HIDDEN);
    } else {
        lv_obj_add_flag(titleLabel_, LV_OBJ_FLAG_HIDDEN);
    }
    blinkCount_ = 0;
    titleShown_ = !titleShown_;
}

bool UiScreenProgPatch::editedMarkerShown() const {
    return !lv_obj_has_flag(editedMarker_, LV_OBJ_FLAG_HIDDEN);
}

bool UiScreenProgPatch::titleShown() const {
    return !lv_obj_has_flag(titleLabel_, LV_OBJ_FLAG_HIDDEN);
}

void UiScreenProgPatch::onSoftButton2Press() {
    if (uiMain_ != nullptr) uiMain_->showScreen(67);
}

void UiScreenProgPatch::onShow() {
    if (panelState_ != nullptr) panelState_->programmerPage.ledLevel_ = 0;
    lightProgButtons(true);
    lv_obj_clear_flag(titleLabel_, LV_OBJ_FLAG_HIDDEN);
}

void UiScreenProgPatch::enterPage() {
    if (uiMain_ != nullptr) endSequenceCompare(*uiMain_);
    initHold_ = 0;
    lightProgButtons(true);
}

void UiScreenProgPatch::updatePage() {
    // Serves a pending refresh once. The bank test is skipped, so the current patch's button is
    // lit even when another bank is selected.
    if (!refreshRequest_) return;
    refreshRequest_ = false;
    redraw();
    lightProgButtons(false);
}

void UiScreenProgPatch::onInitRelease() {
    // Only 2, set when Init was used elsewhere during the hold, suppresses screen 40; a plain
    // press leaves 1 here and the release opens it.
    if (initHold_ != 2 && uiMain_ != nullptr) uiMain_->showScreen(40);
    initHold_ = 0;
}

void UiScreenProgPatch::onCopyPress() {
    if (initHold_ == 0 && copyPatchScreen_ != nullptr) copyPatchScreen_->open();
}

void UiScreenProgPatch::onSavePress() {
    savePatchScreen_.open();
}

void UiScreenProgPatch::onCompare(bool pressed) {
    if (uiMain_ != nullptr) comparePatch(*uiMain_, pressed);
}

void UiScreenProgPatch::editName() {
    if (editNameScreen_ == nullptr || uiMain_ == nullptr || uiMain_->patches_ == nullptr) return;
    storage::PatchManager& patches = *uiMain_->patches_;
    editNameScreen_->prepare(PylonUiMain::PATCH_PAGE, &renamePatchCallback_,
                             UiScreenEditName::SAVE_NAME_TEXT);
    editNameScreen_->loadName(patches.workingNames_[patches.selectedSlot()], 16, 0);
    uiMain_->showScreen(PylonUiMain::EDIT_NAME_SCREEN);
}

void UiScreenProgPatch::renamePatch(const std::string& name) {
    if (uiMain_ == nullptr) return;
    const PatchSaveResult result = renameCurrentPatch(*uiMain_, name);
    // A refused name ends here with no screen change. A disk failure still goes back to the patch
    // page, and its popup is raised after the switch.
    if (result == PatchSaveResult::NameRefused) {
        uiMain_->showPopup(FAILURE_TEXT);
        return;
    }
    uiMain_->showScreen(PylonUiMain::PATCH_PAGE);
    if (result == PatchSaveResult::DiskFailed) uiMain_->showPopup(FAILURE_TEXT);
}

}  // namespace ui
