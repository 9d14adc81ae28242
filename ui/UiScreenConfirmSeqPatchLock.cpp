#include "ui/UiScreenConfirmSeqPatchLock.h"

#include <cstdio>
#include <string>

#include "sequencer/Sequencer.h"
#include "ui/PylonUiMain.h"
#include "ui/UiSeqNames.h"
#include "ui/UiStyleManager.h"
#include "ui/text/Localizer.h"

namespace ui {
namespace {

constexpr int QUESTION_TEXT = 1013;   // "SEQUENCE HAS PATCH LOCK\nLOAD WITH PATCH?"
constexpr int WITH_PATCH_TEXT = 488;  // "SEQ + PATCH"
constexpr int LOAD_SEQ_TEXT = 489;    // "LOAD SEQ"

bool valid(int index) {
    return index >= 0 && index < SEQ_PER_BANK;
}

}  // namespace

UiScreenConfirmSeqPatchLock::UiScreenConfirmSeqPatchLock(const ui_screen_construction_args_t& args)
    : UiScreenBase(args), frame_(screenObject_) {
    frame_.setPos(3, 3);
    questionLabel_ = lv_label_create(screenObject_);
    styleManager_->addStyle(questionLabel_, 4);
    styleManager_->addStyle(questionLabel_, 25);
    lv_obj_set_style_text_align(questionLabel_, LV_TEXT_ALIGN_CENTER, 0);
    lv_obj_align(questionLabel_, LV_ALIGN_TOP_MID, 0, 26);
    nameLabel_ = lv_label_create(screenObject_);
    styleManager_->addStyle(nameLabel_, 3);
    lv_obj_set_style_text_align(nameLabel_, LV_TEXT_ALIGN_CENTER, 0);
    lv_obj_align(nameLabel_, LV_ALIGN_TOP_MID, 0, 13);
    lv_label_set_text_static(nameLabel_, nameText_.data());
    makeSoftButton(0, WITH_PATCH_TEXT);
    makeSoftButton(3, LOAD_SEQ_TEXT);
}

UiScreenConfirmSeqPatchLock::~UiScreenConfirmSeqPatchLock() = default;

// The sequencer loads at once when it is stopped or changes are immediate; otherwise it queues
// the change, and the locked-patch request waits with it for the load.
void UiScreenConfirmSeqPatchLock::load(bool withPatch) {
    Sequencer* s = uiMain_ != nullptr ? uiMain_->sequencer_ : nullptr;
    if (s != nullptr && valid(bank_) && valid(sequence_)) {
        uiMain_->seqNextBank_ = bank_;
        s->selectSequence(bank_, sequence_, withPatch);
    }
    if (uiMain_ != nullptr) uiMain_->showScreen(homeScreenForMode(uiMain_->currentMode()));
}

// The current sequence is named by its working name, any other by its stored one.
void UiScreenConfirmSeqPatchLock::redraw() {
    const char* loadSeq = localizer_ != nullptr ? localizer_->lookup(LOAD_SEQ_TEXT) : "";
    const std::string name = uiMain_ != nullptr ? sequenceName(*uiMain_, bank_, sequence_) : "";
    std::snprintf(nameText_.data(), nameText_.size(), "%s: %s", loadSeq, name.c_str());
    lv_label_set_text_static(nameLabel_, nameText_.data());
    if (localizer_ != nullptr)
        lv_label_set_text_static(questionLabel_, localizer_->lookup(QUESTION_TEXT));
}

}  // namespace ui
