/*
 * Copies one sequence into a slot picked with the program buttons, under a name that can be
 * edited. open() points source and destination at the sequencer's named slot, then takes over from
 * the home page step by step. Two states pick the sequence and the bank, and a third runs the name
 * editor, whose confirm calls save(). That renames the slot, writes the sequence and posts the
 * copy to the sequencer, then returns to the sequence page through cancel(). The position and name
 * labels point straight into members that redraw() refills.
 */
#include "ui/UiScreenProgSaveSeq.h"

#include <algorithm>
#include <cstdio>

#include "elements/PanelState.h"
#include "sequencer/Sequencer.h"
#include "storage/LibraryFileName.h"
#include "ui/PylonUiMain.h"
#include "ui/UiPatchActions.h"
#include "ui/UiScreenEditName.h"
#include "ui/UiStyleManager.h"
#include "ui/text/Localizer.h"

namespace ui {
namespace {

constexpr int TITLE_TEXT = 939;  // "SAVE SEQUENCE"
constexpr int FROM_TEXT = 931;
constexpr int TO_TEXT = 932;
constexpr int CONFIRM_TEXT = 58;
constexpr int SEQ_BANK_TEXT = 479;
constexpr int CANCEL_TEXT = 50;
constexpr int SAVE_SEQ_TEXT = 940;  // "SAVE SEQ"
constexpr int SEQUENCE_PAGE = 4;
constexpr int LED_HELD = 1;
constexpr int LED_STEADY = 2;
constexpr int LED_BLINK = 4;

class SaveSeqState : public UiStateSaveSeqBase {
  public:
    using UiStateSaveSeqBase::UiStateSaveSeqBase;

  protected:
    UiScreenProgSaveSeq& screen() const { return *screen_; }
    // Every step button saved; the chosen one blinks, the others light while held.
    void blinkChoice(int chosen) {
        PanelState* panel = screen().panelState();
        if (panel == nullptr) return;
        for (int b = 0; b < 16; ++b)
            setLedMode(panel->stepButton[static_cast<std::size_t>(b)],
                       b == chosen ? LED_BLINK : LED_HELD);
    }
};

// Soft button 2 switches between this state and SelectToBank and is shown pressed during the bank
// choice, so both enter() methods have to set it.
class SelectToSeq : public SaveSeqState {
  public:
    using SaveSeqState::SaveSeqState;
    void enter() override {
        blinkChoice(screen().destSequence_);
        screen().setSoftButtonPressed(2, false);
    }
    void onProgStepPress(int button) override {
        screen().destSequence_ = button;
        // Entering the same state again moves the blink, since the lights are set in enter().
        screen().changeState(SaveSeqMode::SelectToSeq);
    }
    void onSeqButton() override { screen().cancel(); }
    void onSoftButton2() override { screen().changeState(SaveSeqMode::SelectToBank); }
};

class SelectToBank : public SaveSeqState {
  public:
    using SaveSeqState::SaveSeqState;
    void enter() override {
        blinkChoice(screen().destBank_);
        screen().setSoftButtonPressed(2, true);
    }
    void onProgStepPress(int button) override {
        screen().destBank_ = button;
        screen().changeState(SaveSeqMode::SelectToBank);
    }
    // Here the sequence button steps back to the sequence choice; in the other two states it
    // cancels the save.
    void onSeqButton() override { screen().changeState(SaveSeqMode::SelectToSeq); }
    void onSoftButton2() override { screen().changeState(SaveSeqMode::SelectToSeq); }
};

class EditingName : public SaveSeqState {
  public:
    using SaveSeqState::SaveSeqState;
    void enter() override {
        if (PanelState* panel = screen().panelState()) {
            for (int b = 0; b < 16; ++b) {
                auto& button = panel->stepButton[static_cast<std::size_t>(b)];
                setLedMode(button, LED_STEADY);
                // The levels are written for all 16 buttons: the destination sequence gets 127 and
                // the rest 0, even when the bank was the last thing chosen.
                button.ledLevel_ = b == screen().destSequence_ ? 127 : 0;
            }
        }
        // The name was loaded when the screen opened: entering again keeps what was typed.
        UiScreenEditName* editor = screen().editNameScreen_;
        PylonUiMain* ui = screen().uiMain();
        if (ui == nullptr || editor == nullptr) return;
        editor->prepare(UiScreenProgSaveSeq::SCREEN, &screen().saveCallback_, SAVE_SEQ_TEXT);
        ui->showScreen(PylonUiMain::EDIT_NAME_SCREEN);
    }
    void onSeqButton() override { screen().cancel(); }
};

}  // namespace

UiScreenProgSaveSeq::UiScreenProgSaveSeq(const ui_screen_construction_args_t& args)
    : UiScreenProgBase(args) {
    setState(SaveSeqMode::SelectToSeq, std::make_unique<SelectToSeq>(this));
    setState(SaveSeqMode::SelectToBank, std::make_unique<SelectToBank>(this));
    setState(SaveSeqMode::EditingName, std::make_unique<EditingName>(this));
    // The editor is given the address of this member, so it must stay valid while the editor can
    // call it.
    saveCallback_ = [this](std::string name) { save(name); };
    box_ = std::make_unique<UiComponentTitledRect>(localizer_, styleManager_, screenObject_);
    auto label = [this](int style) {
        lv_obj_t* l = lv_label_create(screenObject_);
        styleManager_->addStyle(l, style);
        return l;
    };
    fromLabel_ = label(4);
    lv_obj_set_pos(fromLabel_, 12, 25);
    toLabel_ = label(4);
    lv_obj_set_pos(toLabel_, 28, 39);
    if (localizer_ != nullptr) {
        lv_label_set_text_static(fromLabel_, localizer_->lookup(FROM_TEXT));
        lv_label_set_text_static(toLabel_, localizer_->lookup(TO_TEXT));
    }
    // These four are left unplaced: redraw() aligns them once their texts, and so their widths,
    // are known.
    sourcePosition_ = label(3);
    sourceName_ = label(3);
    destPosition_ = label(3);
    destName_ = label(3);
    makeSoftButton(0, CONFIRM_TEXT);
    makeSoftButton(2, SEQ_BANK_TEXT);
    makeSoftButton(3, CANCEL_TEXT);
}

Sequencer* UiScreenProgSaveSeq::sequencer() const {
    return uiMain_ != nullptr ? uiMain_->sequencer_ : nullptr;
}

// The current sequence's name comes from the sequencer itself, the others from the library list. A
// missing sequencer or an index out of range gives an empty name.
std::string UiScreenProgSaveSeq::sequenceName(int bank, int sequence) const {
    Sequencer* s = sequencer();
    if (s == nullptr || bank < 0 || bank >= SEQ_BANK_COUNT || sequence < 0 ||
        sequence >= SEQ_PER_BANK)
        return {};
    if (bank == s->currentBank() && sequence == s->currentSeq()) return s->currentName();
    const auto& names = s->seqManager().library_.itemNames_;
    return names[static_cast<std::size_t>(bank)][static_cast<std::size_t>(sequence)];
}

void UiScreenProgSaveSeq::open() {
    Sequencer* s = sequencer();
    const int bank = s != nullptr ? s->namedBank() : 0;
    const int sequence = s != nullptr ? s->namedSeq() : 0;
    // Source and destination start equal, so confirming at once writes the sequence back to its
    // own slot under the edited name.
    sourceBank_ = destBank_ = bank;
    sourceSequence_ = destSequence_ = sequence;
    nameToEdit_ = sequenceName(bank, sequence);
    if (editNameScreen_ != nullptr) editNameScreen_->loadName(nameToEdit_, NAME_LENGTH, 1);
    if (uiMain_ == nullptr) return;
    uiMain_->showScreen(SCREEN);
    uiMain_->setPageLeds(SEQUENCE_PAGE);
    // The home page is asked for before setCurrentMode(), so that leavePage() reaches the page
    // being left. This screen's enterPage() follows it, so the lights set there are the ones that
    // remain.
    if (UiScreenProgBase* home = uiMain_->homePage()) home->leavePage();
    uiMain_->setCurrentMode(MODE);
    enterPage();
    // The page left put its own step lights back after the show: light the choice again.
    changeState(SaveSeqMode::SelectToSeq);
}

// The sequencer takes the copy whatever the card did; a write the card refused, or a name it
// did not take, is shown on the sequence page as a failed patch save is.
void UiScreenProgSaveSeq::save(const std::string& name) {
    bool stored = true;
    if (Sequencer* s = sequencer()) {
        s->renameSequence(destBank_, destSequence_, name);
        SeqBanks& banks = s->banks();
        // The contents come from the source slot but the settings from the destination bank.
        // Saving bank 0, sequence 2 to bank 1, sequence 4 passes banks[0].sequences[2] with
        // banks[1].settings.
        const int written =
            s->seqManager().saveSequence(destBank_, destSequence_,
                                         banks[static_cast<std::size_t>(sourceBank_)]
                                             .sequences[static_cast<std::size_t>(sourceSequence_)],
                                         banks[static_cast<std::size_t>(destBank_)].settings);
        // A blank name is refused by the library and keeps the slot's name: not a failure.
        const std::string clean =
            storage::cleanLibraryName(name, SEQUENCE_LIBRARY.maxItemNameLength);
        const std::string& kept =
            s->seqManager().library_.itemNames_[static_cast<std::size_t>(destBank_)]
                                               [static_cast<std::size_t>(destSequence_)];
        // Success takes a zero result from the write and, unless the cleaned name is empty, a kept
        // name equal to it. If the name cleans to BASS and the slot still says LEAD, the popup
        // appears even though the write returned 0.
        stored = written == 0 && (clean.empty() || kept == clean);
        // Only the four indices are posted; the sequence data itself is not part of the command.
        s->postCommand(SeqCommand::CopySequence,
                       {sourceBank_, sourceSequence_, destBank_, destSequence_});
    }
    // cancel() is also the normal way out. The popup comes after it, so that it is raised once the
    // sequence page has been selected.
    cancel();
    if (!stored && uiMain_ != nullptr) uiMain_->showPopup(FAILURE_TEXT);
}

void UiScreenProgSaveSeq::cancel() {
    selectPage(SEQUENCE_PAGE);
}

void UiScreenProgSaveSeq::onMoreButton(int) {
    if (uiMain_ != nullptr) uiMain_->switchMode(SEQUENCE_PAGE, SEQUENCE_PAGE);
}

void UiScreenProgSaveSeq::onProgStepPress() {
    const int button = uiMain_ != nullptr ? uiMain_->requests_.progStepPressIndex_.get() : 0;
    // An index outside 0 to 15 is dropped here, so the states can store the button as a bank or
    // sequence without checking it.
    if (button >= 0 && button < 16) currentState()->onProgStepPress(button);
}

void UiScreenProgSaveSeq::enterPage() {
    if (panelState_ == nullptr) return;
    panelState_->programmerPage.ledLevel_ = 0;
    panelState_->saveButton.ledLevel_ = 127;
}

void UiScreenProgSaveSeq::leavePage() {
    if (panelState_ != nullptr) panelState_->saveButton.ledLevel_ = 0;
    if (UiStateSaveSeqBase* state = currentState()) {
        state->exit();
        state->restoreLedModes();
    }
}

void UiScreenProgSaveSeq::redraw() {
    if (localizer_ != nullptr)
        lv_label_set_text_static(box_->titleLabel(), localizer_->lookup(TITLE_TEXT));
    // Positions are 1..16; the limits keep the text inside its buffer whatever the fields hold.
    auto position = [](std::array<char, 18>& out, int bank, int sequence) {
        // Bank 0, sequence 11 reads :B01:S12, which is 8 characters and the terminator in a buffer
        // of 18.
        std::snprintf(out.data(), out.size(), ":B%02d:S%02d", std::clamp(bank + 1, 0, 99),
                      std::clamp(sequence + 1, 0, 99));
    };
    position(sourceText_, sourceBank_, sourceSequence_);
    position(destText_, destBank_, destSequence_);
    sourceNameText_ = sequenceName(sourceBank_, sourceSequence_);
    destNameText_ = sequenceName(destBank_, destSequence_);
    lv_label_set_text_static(sourcePosition_, sourceText_.data());
    lv_label_set_text_static(destPosition_, destText_.data());
    // Assigning to a string may move its storage, so the label must be given the pointer again
    // after each assignment.
    lv_label_set_text_static(sourceName_, sourceNameText_.c_str());
    lv_label_set_text_static(destName_, destNameText_.c_str());
    // Alignment depends on measured sizes. The layout is updated after the new texts, and again
    // after each position label is placed, because the name to its right starts from that label's
    // edge.
    lv_obj_update_layout(screenObject_);
    lv_obj_align_to(sourcePosition_, fromLabel_, LV_ALIGN_OUT_RIGHT_TOP, 1, 0);
    lv_obj_update_layout(screenObject_);
    lv_obj_align_to(sourceName_, sourcePosition_, LV_ALIGN_OUT_RIGHT_TOP, 1, 0);
    lv_obj_align_to(destPosition_, toLabel_, LV_ALIGN_OUT_RIGHT_TOP, 1, 0);
    lv_obj_update_layout(screenObject_);
    lv_obj_align_to(destName_, destPosition_, LV_ALIGN_OUT_RIGHT_TOP, 1, 0);
}

}  // namespace ui
