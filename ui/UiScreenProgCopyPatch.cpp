/*
 * Runs the copy-patch page as a state machine: program buttons, the bank and patch page buttons
 * and soft buttons are passed to the current state, which stores the pick in the screen's public
 * fields and then calls go(). Entering a state sets the LEDs and soft buttons from those fields,
 * so a pick has to be stored before the state changes. Nothing but fields and the display changes
 * until a confirm calls copyPatch() or copyTimbre(); both end in finish(), which makes the
 * destination current and leaves. LED modes changed by a state must be restored before another
 * page takes over the panel.
 */
#include "ui/UiScreenProgCopyPatch.h"

#include <cstdio>

#include "elements/PanelState.h"
#include "storage/PatchManager.h"
#include "ui/PylonUiMain.h"
#include "ui/UiPatchActions.h"
#include "ui/UiStyleManager.h"
#include "ui/text/Localizer.h"

namespace ui {
namespace {

using S = CopyPatchState;

constexpr int WHILE_HELD = 1;
constexpr int BLINKING = 4;
// Patches use slots bank * 16 + patch, so bank 16 patch 16 is 15 * 16 + 15 = 255. Slot 259 lies
// beyond them, which lets copyTimbre() build its result there without touching a stored patch.
constexpr int SCRATCH_SLOT = 259;
constexpr int SELECT_A_PATCH = 936;
constexpr int SELECT_PATCH_OR_TIMBRE = 935;

int at(S s) {
    return static_cast<int>(s);
}

// Which program-section button each state lights: the bank states light PROG BANK.
bool choosesBank(S s) {
    return s == S::SelectSourceBank || s == S::SelectDestinationBankForPatch ||
           s == S::ReadyToConfirmPatchCopySelectBank || s == S::SelectDestinationBankForTimbre ||
           s == S::ReadyToConfirmTimbreCopySelectBank;
}
// Relies on the enum order: the five timbre states stand last, from
// SelectDestinationPatchForTimbre on. A patch-copy state added after them would be shown as a
// timbre copy.
bool isTimbreCopy(S s) {
    return at(s) >= at(S::SelectDestinationPatchForTimbre);
}

// The dark buttons of the destination rules; every other button blinks.
bool darkP(const UiScreenProgCopyPatch& c, int k) {
    // While patches are being picked, the source's number is ruled out only inside the source
    // bank. With source B02:P05 and destination bank 2, button index 4 is dark; with destination
    // bank 3 no button is, since B03:P05 is another slot.
    return k == c.sourcePatch_ && c.destBank_ == c.sourceBank_;
}
bool darkB(const UiScreenProgCopyPatch& c, int k) {
    // The same rule while banks are being picked: the source bank is ruled out only if the patch
    // number already equals the source's. With source B02:P05 and destination patch 5, button
    // index 1 is dark.
    return k == c.sourceBank_ && c.destPatch_ == c.sourcePatch_;
}
// For the states where onProgStep() accepts all sixteen buttons. Picking the timbre destination is
// one of them: the source patch is allowed there, as its other timbre can be the target.
bool none(const UiScreenProgCopyPatch&, int) {
    return false;
}
// For the two states that wait for a soft button and in which onProgStep() ignores the program
// buttons.
bool all(const UiScreenProgCopyPatch&, int) {
    return true;
}

}  // namespace

void UiStateCopyPatchBase::blink(GlobalPanelToggle& button) {
    setLedMode(button, BLINKING);
}

// Asks the rule once per button, using the screen's fields as they are at that moment.
void UiStateCopyPatchBase::lightProgButtons(bool (*dark)(const UiScreenProgCopyPatch&, int)) {
    PanelState* panel = screen_->panel();
    for (int k = 0; k < 16; ++k) {
        setLedMode(panel->stepButton[k], dark(*screen_, k) ? WHILE_HELD : BLINKING);
    }
}

// The destination timbre buttons: onto the source slot only the other timbre is offered.
void UiStateCopyPatchBase::offerTimbres(bool confirm) {
    UiScreenProgCopyPatch& c = *screen_;
    PanelState* panel = c.panel();
    c.setSoftButtonText(1, 68);  // "TO: A"
    c.setSoftButtonText(2, 69);  // "TO: B"
    const bool same = c.destinationIsSource();
    // Copying a timbre onto itself would do nothing, so it is not offered. With source and
    // destination both B01:P03 and source timbre A (0), offerA is false and offerB true; with any
    // other destination slot both are true.
    const bool offerA = !same || c.sourceTimbre_ == 1;
    const bool offerB = !same || c.sourceTimbre_ == 0;
    c.showSoftButton(0, confirm);
    c.showSoftButton(1, offerA);
    c.showSoftButton(2, offerB);
    if (confirm) blink(panel->soft0Button);
    if (offerA) blink(panel->soft1Button);
    if (offerB) blink(panel->soft2Button);
}

// Sets up the whole look of the state from scratch, so it works from whichever state came before,
// including a step back. Without a panel it returns before touching the soft buttons as well.
void UiStateCopyPatchBase::enter() {
    UiScreenProgCopyPatch& c = *screen_;
    if (c.panel() == nullptr) return;
    PanelState& panel = *c.panel();
    c.lightSection(choosesBank(index_) ? UiScreenProgBase::SECTION_BANK
                                       : UiScreenProgBase::SECTION_PATCH);
    // The previous state may have left any of the first three soft buttons showing, so they are
    // hidden first and the cases below show their own. Button 3, CANCEL, stays available in every
    // state.
    for (int i = 0; i < 3; ++i) c.showSoftButton(i, false);
    c.showSoftButton(3, true);
    switch (index_) {
        case S::SelectSourcePatch:
        case S::SelectSourceBank:
        case S::SelectDestinationPatchForTimbre:
        case S::SelectDestinationBankForTimbre:
            lightProgButtons(none);
            break;
        case S::SelectPatchOrTimbre:
            // The texts are set again although the constructor gave the same ones: later states
            // reuse these buttons for CONFIRM, TO: A and TO: B, and BACK can lead here from them.
            c.setSoftButtonText(0, 90);  // "PATCH"
            c.setSoftButtonText(1, 66);  // "TIMBRE A"
            c.setSoftButtonText(2, 67);  // "TIMBRE B"
            for (int i = 0; i < 3; ++i) c.showSoftButton(i, true);
            lightProgButtons(all);
            blink(panel.soft0Button);
            blink(panel.soft1Button);
            blink(panel.soft2Button);
            break;
        case S::SelectDestinationPatchForPatch:
            lightProgButtons(darkP);
            break;
        case S::SelectDestinationBankForPatch:
            lightProgButtons(darkB);
            break;
        case S::ReadyToConfirmPatchCopy:
        case S::ReadyToConfirmPatchCopySelectBank:
            c.setSoftButtonText(0, 58);  // "CONFIRM"
            c.showSoftButton(0, true);
            // The two confirm states differ only in what the program buttons stand for, patches or
            // banks, and so in the rule that darkens the source.
            lightProgButtons(index_ == S::ReadyToConfirmPatchCopy ? darkP : darkB);
            break;
        case S::SelectDestinationTimbre:
            lightProgButtons(all);
            offerTimbres(false);
            break;
        case S::ReadyToConfirmTimbreCopy:
        case S::ReadyToConfirmTimbreCopySelectBank:
            c.setSoftButtonText(0, 58);
            lightProgButtons(index_ == S::ReadyToConfirmTimbreCopy ? darkP : darkB);
            offerTimbres(true);
            break;
    }
}

// Takes an index from 0 to 15, already checked by onProgStepPress(), and reads it as a patch or a
// bank depending on the state. A refused press returns without changing a field or the state.
void UiStateCopyPatchBase::onProgStep(int i) {
    UiScreenProgCopyPatch& c = *screen_;
    switch (index_) {
        case S::SelectSourcePatch:
            // Only the source moves. The destination keeps the position open() gave it until it is
            // picked itself.
            c.sourcePatch_ = i;
            c.go(S::SelectPatchOrTimbre);
            break;
        case S::SelectSourceBank:
            // A bank pick stays in the bank state; the patch page button leads back to picking a
            // patch.
            c.sourceBank_ = i;
            c.go(index_);
            break;
        case S::SelectDestinationPatchForPatch:
        case S::ReadyToConfirmPatchCopy:
            // The source slot is refused as destination. As the bank states make the matching
            // check, a patch copy cannot reach its confirm through these steps with source and
            // destination equal.
            if (i == c.sourcePatch_ && c.destBank_ == c.sourceBank_) return;
            c.destPatch_ = i;
            c.go(S::ReadyToConfirmPatchCopy);
            break;
        case S::SelectDestinationBankForPatch:
        case S::ReadyToConfirmPatchCopySelectBank:
            if (i == c.sourceBank_ && c.destPatch_ == c.sourcePatch_) return;
            c.destBank_ = i;
            c.go(index_);
            break;
        case S::SelectDestinationPatchForTimbre:
            // No check against the source here: the same slot is valid as long as the other timbre
            // is chosen next.
            c.destPatch_ = i;
            c.go(S::SelectDestinationTimbre);
            break;
        case S::SelectDestinationBankForTimbre:
            c.destBank_ = i;
            c.go(index_);
            break;
        case S::ReadyToConfirmTimbreCopy:
            // The slot is refused only if the timbre matches too. From B01:P03 timbre A, a press
            // on patch 3 in bank 1 is refused while the target is timbre A, but accepted while it
            // is timbre B.
            if (i == c.sourcePatch_ && c.sourceBank_ == c.destBank_ &&
                c.sourceTimbre_ == c.destTimbre_) {
                return;
            }
            c.destPatch_ = i;
            // Which timbres are offered depends on the destination slot, so the state is changed
            // to itself to have enter() work them out again.
            c.go(index_);
            break;
        case S::ReadyToConfirmTimbreCopySelectBank:
            if (c.sourcePatch_ == c.destPatch_ && i == c.sourceBank_ &&
                c.sourceTimbre_ == c.destTimbre_) {
                return;
            }
            c.destBank_ = i;
            c.go(index_);
            break;
        case S::SelectPatchOrTimbre:
        case S::SelectDestinationTimbre:
            break;
    }
}

// Switches from picking a patch to picking a bank at the same stage, keeping the picks made so
// far. States without an entry, which are the bank states and the two that wait for a soft button,
// ignore the press.
void UiStateCopyPatchBase::onBankButton() {
    static constexpr std::array<std::pair<S, S>, 5> TO_BANK = {{
        {S::SelectSourcePatch, S::SelectSourceBank},
        {S::SelectDestinationPatchForPatch, S::SelectDestinationBankForPatch},
        {S::ReadyToConfirmPatchCopy, S::ReadyToConfirmPatchCopySelectBank},
        {S::SelectDestinationPatchForTimbre, S::SelectDestinationBankForTimbre},
        {S::ReadyToConfirmTimbreCopy, S::ReadyToConfirmTimbreCopySelectBank},
    }};
    for (const auto& [from, to] : TO_BANK) {
        // At most one pair matches: index_ belongs to this state object and does not move when
        // go() makes another state current, so the loop may run on.
        if (from == index_) screen_->go(to);
    }
}

// The reverse of onBankButton(). A confirm state leads back to a confirm state, so changing the
// bank does not cost the user the chosen patch.
void UiStateCopyPatchBase::onPatchButton() {
    static constexpr std::array<std::pair<S, S>, 5> TO_PATCH = {{
        {S::SelectSourceBank, S::SelectSourcePatch},
        {S::SelectDestinationBankForPatch, S::SelectDestinationPatchForPatch},
        {S::ReadyToConfirmPatchCopySelectBank, S::ReadyToConfirmPatchCopy},
        {S::SelectDestinationBankForTimbre, S::SelectDestinationPatchForTimbre},
        {S::ReadyToConfirmTimbreCopySelectBank, S::ReadyToConfirmTimbreCopy},
    }};
    for (const auto& [from, to] : TO_PATCH) {
        if (from == index_) screen_->go(to);
    }
}

void UiStateCopyPatchBase::onSoftButton(int button) {
    UiScreenProgCopyPatch& c = *screen_;
    switch (index_) {
        case S::SelectPatchOrTimbre:
            if (button == 0) {
                c.go(S::SelectDestinationPatchForPatch);
            } else {
                // Soft button 1 stands for timbre A, stored as 0, and soft button 2 for timbre B,
                // stored as 1.
                c.sourceTimbre_ = button == 1 ? 0 : 1;
                c.go(S::SelectDestinationPatchForTimbre);
            }
            break;
        case S::ReadyToConfirmPatchCopy:
        case S::ReadyToConfirmPatchCopySelectBank:
            if (button == 0) c.copyPatch();
            break;
        case S::SelectDestinationTimbre:
        case S::ReadyToConfirmTimbreCopy:
        case S::ReadyToConfirmTimbreCopySelectBank: {
            if (button == 0) {
                // CONFIRM is hidden until a destination timbre is chosen, but a press of the
                // button can still arrive here and has to be ignored.
                if (index_ != S::SelectDestinationTimbre) c.copyTimbre();
                return;
            }
            const int timbre = button == 1 ? 0 : 1;
            // Onto the source slot the source timbre itself is not offered.
            if (c.destinationIsSource() && c.sourceTimbre_ == timbre) return;
            c.destTimbre_ = timbre;
            // The first choice moves on to the confirm. In a confirm state the same state is
            // entered again, so the program buttons go on picking patches or banks as before.
            c.go(index_ == S::SelectDestinationTimbre ? S::ReadyToConfirmTimbreCopy : index_);
            break;
        }
        default:
            break;
    }
}

void UiStateCopyPatchBase::onBack() {
    // Indexed by the state's number, so the entries must follow the order of CopyPatchState. For
    // example ReadyToConfirmTimbreCopy, number 10, goes back to SelectDestinationTimbre. Picks are
    // kept on the way back. Entry 0 is not read, as the first state leaves the screen instead.
    static constexpr std::array<S, 12> BACK = {S::SelectSourcePatch,  // leaves
                                               S::SelectSourcePatch,
                                               S::SelectSourcePatch,
                                               S::SelectPatchOrTimbre,
                                               S::SelectDestinationPatchForPatch,
                                               S::SelectDestinationPatchForPatch,
                                               S::ReadyToConfirmPatchCopy,
                                               S::SelectPatchOrTimbre,
                                               S::SelectDestinationPatchForTimbre,
                                               S::SelectDestinationPatchForTimbre,
                                               S::SelectDestinationTimbre,
                                               S::ReadyToConfirmTimbreCopy};
    if (index_ == S::SelectSourcePatch) {
        screen_->leave();
        return;
    }
    screen_->go(BACK[static_cast<std::size_t>(at(index_))]);
}

UiScreenProgCopyPatch::UiScreenProgCopyPatch(const ui_screen_construction_args_t& args)
    : UiScreenProgBase(args),
      titleRect_(
          std::make_unique<UiComponentTitledRect>(localizer_, styleManager_, screenObject_)) {
    // One class serves all twelve states; each object knows its own index and switches on it.
    for (int i = 0; i < 12; ++i) {
        setState(static_cast<S>(i),
                 std::make_unique<UiStateCopyPatchBase>(this, static_cast<S>(i)));
    }
    auto label = [this](int style, const char* text) {
        lv_obj_t* l = lv_label_create(screenObject_);
        styleManager_->addStyle(l, style);
        // LVGL keeps the pointer of a static text instead of copying it, so the text has to
        // outlive its use by the label. Literals do here, and redraw() later passes member
        // buffers.
        lv_label_set_text_static(l, text);
        return l;
    };
    fromLabel_ = label(4, "");
    lv_obj_set_pos(fromLabel_, 12, 25);
    fromValueLabel_ = label(3, ": ");
    toLabel_ = label(4, "");
    lv_obj_set_pos(toLabel_, 28, 39);
    toValueLabel_ = label(3, ": ");
    timbreLabel_ = label(3, "");
    lv_obj_set_pos(timbreLabel_, 226, 7);
    makeSoftButton(0, 90);  // "PATCH"
    makeSoftButton(1, 66);  // "TIMBRE A"
    makeSoftButton(2, 67);  // "TIMBRE B"
    makeSoftButton(3, 50);  // "CANCEL"
}

UiScreenProgCopyPatch::~UiScreenProgCopyPatch() = default;

void UiScreenProgCopyPatch::showSoftButton(int index, bool shown) {
    lv_obj_t* button = softButton(index);
    if (button == nullptr) return;
    if (shown) {
        lv_obj_clear_flag(button, LV_OBJ_FLAG_HIDDEN);
    } else {
        lv_obj_add_flag(button, LV_OBJ_FLAG_HIDDEN);
    }
}

void UiScreenProgCopyPatch::lightSection(int section) {
    if (uiMain_ != nullptr) uiMain_->setPageLeds(section);
}

void UiScreenProgCopyPatch::open() {
    if (uiMain_ != nullptr && uiMain_->patches_ != nullptr) {
        // Both ends start at the current patch; without a patch manager they keep their earlier
        // values. The timbres are not reset, which does no harm because neither is shown or used
        // before it has been chosen.
        sourcePatch_ = destPatch_ = uiMain_->patches_->currentPatch_;
        sourceBank_ = destBank_ = uiMain_->patches_->currentBank_;
    }
    // The index is set directly and enter() called by hand, so no exit() runs for the state in
    // which the screen was last left.
    current_ = 0;
    currentState()->enter();
    refreshSoftButtons();
    enterMode(66, SECTION_PATCH, 11);
}

// Rebuilds all texts from the fields and the state, then shows and places the labels. Names are
// looked up at bank * 16 + patch, so B02:P05 reads entry 1 * 16 + 4 = 20.
void UiScreenProgCopyPatch::redraw() {
    auto text = [this](int id) { return localizer_ != nullptr ? localizer_->lookup(id) : ""; };
    auto name = [this](int bank, int patch) -> const char* {
        if (uiMain_ == nullptr || uiMain_->patches_ == nullptr) return "";
        return uiMain_->patches_->workingNames_[static_cast<std::size_t>(bank * 16 + patch)]
            .c_str();
    };
    const S s = currentIndex();
    lv_label_set_text_static(titleRect_->titleLabel(), text(isTimbreCopy(s) ? 934 : 933));
    lv_label_set_text_static(fromLabel_, text(931));
    lv_label_set_text_static(toLabel_, text(932));
    if (s == S::SelectSourcePatch || s == S::SelectSourceBank) {
        std::snprintf(fromText_.data(), fromText_.size(), ":B%02d:%s", sourceBank_ + 1,
                      text(SELECT_A_PATCH));
    } else {
        std::snprintf(fromText_.data(), fromText_.size(), ":B%02d:P%02d %s", sourceBank_ + 1,
                      sourcePatch_ + 1, name(sourceBank_, sourcePatch_));
    }
    // True for states 5, 6 and 9 to 11. Before that the destination patch is only a leftover
    // position, so the line shows the bank and a prompt instead of a name.
    const bool destChosen = s == S::ReadyToConfirmPatchCopy ||
                            s == S::ReadyToConfirmPatchCopySelectBank ||
                            at(s) >= at(S::SelectDestinationTimbre);
    if (s == S::SelectPatchOrTimbre) {
        std::snprintf(toText_.data(), toText_.size(), "%s", text(SELECT_PATCH_OR_TIMBRE));
    } else if (destChosen) {
        std::snprintf(toText_.data(), toText_.size(), ":B%02d:P%02d %s", destBank_ + 1,
                      destPatch_ + 1, name(destBank_, destPatch_));
    } else {
        std::snprintf(toText_.data(), toText_.size(), ":B%02d:%s", destBank_ + 1,
                      text(SELECT_A_PATCH));
    }
    const char* from = text(sourceTimbre_ == 0 ? 565 : 566);
    if (at(s) >= at(S::ReadyToConfirmTimbreCopy)) {
        std::snprintf(timbreText_.data(), timbreText_.size(), "%s>%s", from,
                      text(destTimbre_ == 0 ? 565 : 566));
    } else {
        // The target shows as a question mark until it is chosen, since destTimbre_ may still hold
        // the choice of an earlier copy.
        std::snprintf(timbreText_.data(), timbreText_.size(), "%s>?", from);
    }
    // The buffers were rewritten in place, which LVGL does not notice; setting the same pointer
    // again makes the label read its text anew.
    lv_label_set_text_static(fromValueLabel_, fromText_.data());
    lv_label_set_text_static(toValueLabel_, toText_.data());
    lv_label_set_text_static(timbreLabel_, timbreText_.data());
    const bool sourceOnly = s == S::SelectSourcePatch || s == S::SelectSourceBank;
    auto show = [](lv_obj_t* o, bool shown) {
        if (shown) {
            lv_obj_clear_flag(o, LV_OBJ_FLAG_HIDDEN);
        } else {
            lv_obj_add_flag(o, LV_OBJ_FLAG_HIDDEN);
        }
    };
    // In SelectPatchOrTimbre the value line serves as a prompt: it is centred below and stands
    // without its TO label.
    show(toLabel_, !sourceOnly && s != S::SelectPatchOrTimbre);
    show(toValueLabel_, !sourceOnly);
    show(timbreLabel_, isTimbreCopy(s));
    // The alignment is worked out once from the present positions and sizes, so it has to follow
    // the text changes.
    lv_obj_align_to(fromValueLabel_, fromLabel_, LV_ALIGN_OUT_RIGHT_TOP, 0, 0);
    if (s == S::SelectPatchOrTimbre) {
        lv_obj_align(toValueLabel_, LV_ALIGN_TOP_MID, 0, 39);
    } else {
        lv_obj_align_to(toValueLabel_, toLabel_, LV_ALIGN_OUT_RIGHT_TOP, 0, 0);
    }
}

void UiScreenProgCopyPatch::onProgStepPress() {
    if (uiMain_ == nullptr) return;
    const int index = uiMain_->requests_.progStepPressIndex_.get();
    // An index outside 0 to 15 is dropped here because the states store it unchecked and it later
    // goes into slot numbers and name lookups.
    if (index >= 0 && index < 16) currentState()->onProgStep(index);
}

void UiScreenProgCopyPatch::onMoreButton(int /*moreButton*/) {
    if (uiMain_ == nullptr) return;
    uiMain_->setPageLeds(SECTION_PATCH);
    // This page gives back its LEDs before the patch page is entered; in the other order it would
    // overwrite what that page has just lit.
    leavePage();
    uiMain_->setCurrentMode(1);
    if (UiScreenProgBase* patch = uiMain_->modeScreen(1)) patch->enterPage();
}

void UiScreenProgCopyPatch::enterPage() {
    if (panelState_ == nullptr) return;
    panelState_->copyButton.ledLevel_ = 127;
    panelState_->programmerPage.ledLevel_ = 0;
}

void UiScreenProgCopyPatch::leavePage() {
    if (panelState_ != nullptr) panelState_->copyButton.ledLevel_ = 0;
    currentState()->exit();
    currentState()->restoreLedModes();
}

void UiScreenProgCopyPatch::leave() {
    currentState()->exit();
    currentState()->restoreLedModes();
    enterMode(26, SECTION_PATCH, 1);
}

// Needs uiMain_ and its patch manager; both callers check them first. The destination becomes
// current before leave(), so the patch page opens on it.
void UiScreenProgCopyPatch::finish() {
    storage::PatchManager& patches = *uiMain_->patches_;
    patches.currentBank_ = destBank_;
    patches.currentPatch_ = destPatch_;
    followBank(bankPage_, destBank_);
    leave();
}

void UiScreenProgCopyPatch::copyPatch() {
    if (uiMain_ == nullptr || uiMain_->patches_ == nullptr) return;
    storage::PatchManager& patches = *uiMain_->patches_;
    // Loads the source, then finish() moves the current position to the destination, so the sound
    // stands there as an edit. No slot is written here; only the working name is carried over.
    uiMain_->recallSlot(sourceBank_ * 16 + sourcePatch_, false);
    patches.workingNames_[static_cast<std::size_t>(destBank_ * 16 + destPatch_)] =
        patches.workingNames_[static_cast<std::size_t>(sourceBank_ * 16 + sourcePatch_)];
    finish();
}

void UiScreenProgCopyPatch::copyTimbre() {
    if (uiMain_ == nullptr || uiMain_->patches_ == nullptr) return;
    storage::PatchManager& patches = *uiMain_->patches_;
    // The whole destination goes into the scratch slot first and the one timbre on top of it; the
    // other way round, the full copy would wipe the timbre out. The destination keeps its other
    // timbre, its name and its stored slot.
    patches.panel().copySlot(destBank_ * 16 + destPatch_, SCRATCH_SLOT);
    patches.panel().copyTimbreSlot(sourceBank_ * 16 + sourcePatch_, SCRATCH_SLOT, sourceTimbre_,
                                   destTimbre_);
    uiMain_->recallSlot(SCRATCH_SLOT, false);
    finish();
}

}  // namespace ui
