/*
 * Shows the loaded sequence beside a piano-roll grid and turns button presses into sequencer
 * actions. While the page is up, update() polls the sequencer, the panel and the shared UI state,
 * compares them with the values last drawn and rewrites the labels whose source has changed. Text
 * is formatted into member buffers that the labels point to, then set on the label again. What a
 * program button does depends on initHold_: it chooses a sequence, enters one in the chain, or is
 * ignored. The bank the buttons address can differ from the bank shown, which blink() and
 * updatePage() make visible.
 */
#include "ui/UiScreenProgSeq.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "elements/PanelState.h"
#include "sequencer/LiveWords.h"
#include "sequencer/Sequencer.h"
#include "storage/PatchManager.h"
#include "ui/PylonUiMain.h"
#include "ui/UiPatchActions.h"
#include "ui/UiScreenConfirms.h"
#include "ui/UiScreenEditName.h"
#include "ui/UiScreenProgCopySeq.h"
#include "ui/UiScreenProgSaveSeq.h"
#include "ui/UiScreenSeqScreens.h"
#include "ui/UiSeqNames.h"
#include "ui/UiStyleManager.h"
#include "ui/UiValueTexts.h"
#include "ui/text/Localizer.h"

namespace ui {
namespace {

constexpr int STEADY = 2;
constexpr int BLINKING = 4;
constexpr int STEP_TEXT = 94;       // "STEP"
constexpr int STEPS_TEXT = 95;      // "STEPS"
constexpr int BPM_TEXT = 260;       // "BPM"
constexpr int CLK_DIV_TEXT = 219;   // "CLK DIV"
constexpr int PER_STEP_TEXT = 973;  // "PER-STEP"
constexpr int ORGANIZE_SCREEN = 33;
constexpr int ORGANIZE_MODE = 12;
constexpr int COPY_SCREEN = 34;
constexpr int COPY_MODE = 13;
constexpr int SEQ_BANK_SCREEN = 36;
constexpr int SEQ_BANK_MODE = 15;
constexpr int CONFIRM_INIT_SEQ = 44;
constexpr int CONFIRM_PATCH_LOCK = 45;
constexpr int SEQ_SETTINGS = 51;
constexpr int CHAIN_SCREEN = 54;
constexpr int SEQ_DIVIDER = 1;
// The soft buttons without SHIFT, and buttons 2 and 3 with it.
constexpr std::array<int, 4> LABELS = {54, 56, 479, 552};  // EDIT NAME ORGANIZE SEQ BANK SETTINGS
constexpr int LOCK_PATCH = 482;
constexpr int SEQ_CHAIN = 481;
// The narrow grid: 42 columns from C2.
constexpr int GRID_WIDTH = 127;
constexpr int GRID_COLUMNS = 42;
constexpr int GRID_LOWEST_NOTE = 36;

// Serves for bank numbers and program buttons alike, both 0 to 15. A value outside makes
// nextBank() fall back to the current bank and makes onProgStepPress() return.
bool valid(int index) {
    return index >= 0 && index < 16;
}

void setShown(lv_obj_t* object, bool shown) {
    if (shown)
        lv_obj_clear_flag(object, LV_OBJ_FLAG_HIDDEN);
    else
        lv_obj_add_flag(object, LV_OBJ_FLAG_HIDDEN);
}

}  // namespace

// The save screen is held by reference and so has to outlive this page. The other linked screens
// are pointers that start null and are tested before use.
UiScreenProgSeq::UiScreenProgSeq(const ui_screen_construction_args_t& args,
                                 UiScreenProgSaveSeq& save)
    : UiScreenProgBase(args),
      saveSeqScreen_(save),
      boxA_(screenObject_),
      boxB_(screenObject_),
      grid_(screenObject_) {
    boxA_.setPos(0, 0);
    boxB_.setPos(0, 17);
    auto label = [this](lv_obj_t* parent, int style, const char* text, lv_align_t align, int x,
                        int y) {
        lv_obj_t* l = lv_label_create(parent);
        styleManager_->addStyle(l, style);
        // LVGL keeps this pointer and does not copy the text, so only member buffers and a string
        // literal are passed here, no temporaries.
        lv_label_set_text_static(l, text);
        lv_obj_align(l, align, x, y);
        return l;
    };
    stepsLabel_ = label(boxA_.canvas(), 2, stepsText_.data(), LV_ALIGN_LEFT_MID, 4, 0);
    positionLabel_ = label(boxA_.canvas(), 2, positionText_.data(), LV_ALIGN_RIGHT_MID, -4, 0);
    nameLabel_ = label(boxB_.canvas(), 5, nameText_.data(), LV_ALIGN_LEFT_MID, 4, -5);
    modifiedMark_ = label(boxB_.canvas(), 5, "*", LV_ALIGN_RIGHT_MID, -10, -5);
    setShown(modifiedMark_, false);
    tempoLabel_ = label(boxB_.canvas(), 2, tempoText_.data(), LV_ALIGN_LEFT_MID, 4, 7);
    // Stands until drawDivision() finds something to draw: drawnDivision_ starts at -1 and
    // drawnPerStep_ at false, so the first real division replaces it.
    std::snprintf(divisionText_.data(), divisionText_.size(), "1/4 CLK DIV");
    divisionLabel_ = label(boxB_.canvas(), 2, divisionText_.data(), LV_ALIGN_RIGHT_MID, -4, 7);
    // The boxes are 128 wide from x 0, so starting at 129 leaves one free column between them and
    // the grid.
    lv_obj_set_pos(grid_.canvas(), 129, 0);
    grid_.configure(GRID_WIDTH, GRID_COLUMNS, GRID_LOWEST_NOTE);
    for (int i = 0; i < 4; ++i) makeSoftButton(i, LABELS[static_cast<std::size_t>(i)]);
    renameSequenceCallback_ = [this](std::string name) { renameSequence(name); };
}

Sequencer* UiScreenProgSeq::sequencer() const {
    return uiMain_ != nullptr ? uiMain_->sequencer_ : nullptr;
}

// The bank the program buttons address: the one set in seqNextBank_ if it is in range, else the
// loaded one, or 0 without a sequencer. With seqNextBank_ at 3 and bank 0 loaded, the buttons
// reach into bank 3 while the page still shows bank 0.
int UiScreenProgSeq::nextBank() const {
    if (uiMain_ != nullptr && valid(uiMain_->seqNextBank_)) return uiMain_->seqNextBank_;
    const Sequencer* s = sequencer();
    return s != nullptr ? s->currentBank() : 0;
}

bool UiScreenProgSeq::modifiedShown() const {
    return !lv_obj_has_flag(modifiedMark_, LV_OBJ_FLAG_HIDDEN);
}

bool UiScreenProgSeq::positionShown() const {
    return !lv_obj_has_flag(positionLabel_, LV_OBJ_FLAG_HIDDEN);
}

// Also restarts the blink, so the state set here lasts a full BLINK_CYCLES before blink() flips
// it.
void UiScreenProgSeq::setPositionShown(bool shown) {
    setShown(positionLabel_, shown);
    blinkHidden_ = !shown;
    blinkCount_ = 0;
}

void UiScreenProgSeq::setShiftLabels(bool shift) {
    // The soft button handlers read this flag and not the shift button itself, so a press does
    // what the labels on screen say even if shift has changed since the last update().
    shiftLabels_ = shift;
    for (int i = 0; i < 4; ++i) {
        // All four are shown and released first, so nothing hidden or pressed in the other layout
        // carries over.
        if (lv_obj_t* b = softButton(i)) setShown(b, true);
        setSoftButtonPressed(i, false);
    }
    if (shift) {
        for (int i : {0, 1})
            if (lv_obj_t* b = softButton(i)) setShown(b, false);
        setSoftButtonText(2, LOCK_PATCH);
        setSoftButtonText(3, SEQ_CHAIN);
        Sequencer* s = sequencer();
        // A lock patch of 0 or more means locked and -1 means no lock, so patch 0 is a valid lock
        // and the test has to be >= 0.
        setSoftButtonPressed(2, s != nullptr && liveLoad(s->currentSequence().PatchLockPatch) >= 0);
    } else {
        for (int i = 0; i < 4; ++i) setSoftButtonText(i, LABELS[static_cast<std::size_t>(i)]);
    }
    refreshSoftButtons();
}

void UiScreenProgSeq::drawTempo() {
    if (panelState_ == nullptr) return;
    // The tempo that plays, which the router hands to the engine.
    const int bpm = static_cast<int>(std::lround(panelState_->internalTempo.displayValue()));
    // The empty-buffer test forces the first draw even when the tempo rounds to 0, the starting
    // value of drawnBpm_.
    if (bpm == drawnBpm_ && tempoText_[0] != '\0') return;
    drawnBpm_ = bpm;
    std::snprintf(tempoText_.data(), tempoText_.size(), "%d %s", bpm,
                  localizer_ != nullptr ? localizer_->lookup(BPM_TEXT) : "");
    lv_label_set_text_static(tempoLabel_, tempoText_.data());
}

// The sequencer's division as its divider selected it, or the per-step clock.
void UiScreenProgSeq::drawDivision() {
    if (uiMain_ == nullptr || !uiMain_->dividerIndices_) return;
    const int division = uiMain_->dividerIndices_(SEQ_DIVIDER).selected;
    const bool perStep = uiMain_->perStepMode_ && uiMain_->perStepMode_();
    if (division == drawnDivision_ && perStep == drawnPerStep_) return;
    drawnDivision_ = division;
    drawnPerStep_ = perStep;
    const char* lookup =
        localizer_ != nullptr ? localizer_->lookup(perStep ? PER_STEP_TEXT : CLK_DIV_TEXT) : "";
    if (perStep) {
        std::snprintf(divisionText_.data(), divisionText_.size(), "%s", lookup);
    } else {
        // The division text is looked up for indexes 0 to 23 only; any other value leaves that
        // part of the label empty.
        const bool known = division >= 0 && division < 24;
        std::snprintf(divisionText_.data(), divisionText_.size(), "%s %s",
                      known ? clockDivisionText(division) : "", lookup);
    }
    lv_label_set_text_static(divisionLabel_, divisionText_.data());
}

void UiScreenProgSeq::drawModified() {
    Sequencer* s = sequencer();
    const bool modified = s != nullptr && liveLoad(s->currentSequence().modified);
    if (modified == drawnModified_) return;
    // Starts false to match the mark the constructor hides, so the widget is touched only when the
    // state flips.
    drawnModified_ = modified;
    setShown(modifiedMark_, modified);
}

// The position blinks while the buttons address another bank than the one shown.
void UiScreenProgSeq::blink(int shownBank) {
    if (shownBank == nextBank()) {
        // Once the banks agree again, a label caught in the hidden half of its blink comes back at
        // once.
        if (blinkHidden_) setPositionShown(true);
        return;
    }
    // Counts calls from update(): with BLINK_CYCLES at 5, four calls return here and the fifth
    // flips the label, giving five updates hidden and five shown.
    if (++blinkCount_ < BLINK_CYCLES) return;
    blinkCount_ = 0;
    blinkHidden_ = !blinkHidden_;
    setShown(positionLabel_, !blinkHidden_);
}

void UiScreenProgSeq::update() {
    grid_.refreshIfDirty();
    const bool shift = panelState_ != nullptr && panelState_->shiftButton.state_ != 0;
    if (shift != shiftLabels_) setShiftLabels(shift);
    drawTempo();
    drawDivision();
    Sequencer* s = sequencer();
    // The steps above also work without a sequencer, so they come before this return; those below
    // need its current bank and sequence.
    if (s == nullptr || uiMain_ == nullptr) return;
    drawModified();
    const int bank = s->currentBank();
    const int seq = s->currentSeq();
    // A rename or a changed length shows without a change of sequence.
    const bool changed = seq != drawnSequence_ || bank != drawnBank_ ||
                         liveLoad(s->banks()[static_cast<std::size_t>(bank)]
                                      .sequences[static_cast<std::size_t>(seq)]
                                      .Length) != drawnLength_ ||
                         sequenceName(*uiMain_, bank, seq) != nameText_.data();
    if (changed) redraw();
    blink(bank);
}

void UiScreenProgSeq::redraw() {
    Sequencer* s = sequencer();
    if (s == nullptr || uiMain_ == nullptr) return;
    const int bank = s->currentBank();
    const int seq = s->currentSeq();
    // The drawn values recorded here are what update() compares against; left stale, they would
    // make it redraw on each call.
    drawnBank_ = bank;
    drawnSequence_ = seq;
    // Length holds the index of the last step, not a count: 0 is shown as 1 with the singular
    // word, 15 as 16 with the plural.
    const int last = liveLoad(
        s->banks()[static_cast<std::size_t>(bank)].sequences[static_cast<std::size_t>(seq)].Length);
    drawnLength_ = last;
    const char* word =
        localizer_ != nullptr ? localizer_->lookup(last == 0 ? STEP_TEXT : STEPS_TEXT) : "";
    std::snprintf(stepsText_.data(), stepsText_.size(), "%d %s", last + 1, word);
    // Bank and sequence count from 0 inside and from 1 on screen, so bank 0, sequence 4 reads
    // "B:01S:05".
    std::snprintf(positionText_.data(), positionText_.size(), "B:%02dS:%02d", bank + 1, seq + 1);
    std::snprintf(nameText_.data(), nameText_.size(), "%s",
                  sequenceName(*uiMain_, bank, seq).c_str());
    lv_label_set_text_static(stepsLabel_, stepsText_.data());
    lv_label_set_text_static(positionLabel_, positionText_.data());
    lv_label_set_text_static(nameLabel_, nameText_.data());
}

void UiScreenProgSeq::onShow() {
    setPositionShown(true);
    // Drops a hold left from before, CHAIN_ENTRY included, so the program buttons choose sequences
    // again after the chain screen.
    initHold_ = IDLE;
    if (Sequencer* s = sequencer()) {
        // Shown, the grid is handed over and the sequencer fills all its rows.
        s->requestPianoRoll(&grid_.model());
        // Showing this page ends chain mode, which onSoftButton3Press() turns on before it opens
        // the chain screen.
        s->settings().chainMode.store(false);
    }
}

void UiScreenProgSeq::onHide() {
    if (Sequencer* s = sequencer()) s->requestPianoRoll(nullptr);
}

void UiScreenProgSeq::onSoftButton0Press() {
    if (shiftLabels_ || editNameScreen_ == nullptr || uiMain_ == nullptr) return;
    Sequencer* s = sequencer();
    if (s == nullptr) return;
    // The editor is given the address of a member, which stays valid after this method returns
    // while the name is being edited.
    editNameScreen_->prepare(SCREEN_ID, &renameSequenceCallback_, UiScreenEditName::SAVE_NAME_TEXT);
    editNameScreen_->loadName(sequenceName(*uiMain_, s->currentBank(), s->currentSeq()),
                              NAME_LENGTH, 1);
    uiMain_->showScreen(PylonUiMain::EDIT_NAME_SCREEN);
}

void UiScreenProgSeq::onSoftButton1Press() {
    if (!shiftLabels_) enterMode(ORGANIZE_SCREEN, SECTION_SEQ, ORGANIZE_MODE);
}

void UiScreenProgSeq::onSoftButton2Press() {
    if (shiftLabels_)
        toggleLockPatch();
    else
        enterMode(SEQ_BANK_SCREEN, SECTION_SEQ, SEQ_BANK_MODE);
}

void UiScreenProgSeq::onSoftButton3Press() {
    if (uiMain_ == nullptr) return;
    if (!shiftLabels_) {
        uiMain_->showScreen(SEQ_SETTINGS);
        return;
    }
    // From here program buttons go to enterChain(), until this page is shown again or a more
    // button or init changes the hold.
    initHold_ = CHAIN_ENTRY;
    if (Sequencer* s = sequencer()) s->settings().chainMode.store(true);
    uiMain_->showScreen(CHAIN_SCREEN);
}

void UiScreenProgSeq::onProgStepPress() {
    if (uiMain_ == nullptr) return;
    const int index = uiMain_->requests_.progStepPressIndex_.get();
    if (!valid(index)) return;
    // INIT_PRESSED and INIT_ELSEWHERE match neither branch, so a program button pressed during an
    // init hold loads nothing.
    if (initHold_ == IDLE)
        chooseSequence(index);
    else if (initHold_ == CHAIN_ENTRY)
        enterChain(index);
}

// Loaded at once, or queued at the end of the playing sequence while the sequencer runs and
// changes are not immediate; the sequencer's load hands the name over.
void UiScreenProgSeq::chooseSequence(int i) {
    Sequencer* s = sequencer();
    if (s == nullptr || uiMain_ == nullptr) return;
    // Program buttons can reach this page while another screen is up, so its own screen is brought
    // back first.
    if (uiMain_->currentScreen() != SCREEN_ID) uiMain_->showScreen(SCREEN_ID);
    const int bank = nextBank();
    const Sequence& chosen =
        s->banks()[static_cast<std::size_t>(bank)].sequences[static_cast<std::size_t>(i)];
    // A sequence with a patch lock is not selected here: the confirmation screen is told which one
    // was meant and is shown instead. If that screen is not linked, the sequence is selected
    // directly.
    if (liveLoad(chosen.PatchLockPatch) >= 0 && patchLockScreen_ != nullptr) {
        patchLockScreen_->sequence_ = i;
        patchLockScreen_->bank_ = bank;
        uiMain_->showScreen(CONFIRM_PATCH_LOCK);
        return;
    }
    s->selectSequence(bank, i, false);
    setPositionShown(true);
    // With a change that is only queued, the current sequence is still the playing one, so this
    // draws the playing one and updatePage() blinks the button of the queued one.
    redraw();
}

// Empty entries fill in order; with all eight used the entry at the chain screen's cursor is
// overwritten and the cursor moves on.
void UiScreenProgSeq::enterChain(int i) {
    Sequencer* s = sequencer();
    if (s == nullptr) return;
    auto& chain = s->banks()[static_cast<std::size_t>(s->currentBank())].settings.ChainOrder;
    auto empty = std::find_if(chain.begin(), chain.end(),
                              [](const std::int32_t& entry) { return liveLoad(entry) == -1; });
    // The first -1 is the next free place: with 3, 7, -1, -1 and button index 2 the chain becomes
    // 3, 7, 2, -1.
    if (empty != chain.end()) {
        liveStore(*empty, i);
        // While places are still free the cursor is held at 0, so overwriting starts at the first
        // entry once the chain is full.
        if (chainScreen_ != nullptr) chainScreen_->entryCursor_ = 0;
    } else if (chainScreen_ != nullptr) {
        // The clamp keeps the index inside the array whatever the chain screen left in its cursor.
        // After entry 7 the remainder below wraps it to 0.
        const int cursor = std::clamp(chainScreen_->entryCursor_, 0, SEQ_CHAIN_LENGTH - 1);
        liveStore(chain[static_cast<std::size_t>(cursor)], i);
        chainScreen_->entryCursor_ = (cursor + 1) % SEQ_CHAIN_LENGTH;
    }
    // The chain screen redraws on a focus event.
    if (chainScreen_ != nullptr) {
        if (const int focused = chainScreen_->focusedCell(); focused >= 0)
            chainScreen_->focusCell(focused);
    }
}

// The lock is the patch last recalled from the library; the live record is marked edited.
void UiScreenProgSeq::toggleLockPatch() {
    Sequencer* s = sequencer();
    if (s == nullptr) return;
    Sequence& seq = s->currentSequence();
    // Read before the writes below, because the bank field and the button light must follow the
    // state before the toggle.
    const bool locked = liveLoad(seq.PatchLockPatch) >= 0;
    const storage::PatchManager* p = uiMain_ != nullptr ? uiMain_->patches_ : nullptr;
    // Patch and bank change together, so no bank number stays behind without its patch. Unlocking
    // writes -1 to both; locking takes the library's current pair, or 0 and 0 without a patch
    // manager.
    liveStore(seq.PatchLockPatch, locked ? -1 : (p != nullptr ? p->currentPatch_ : 0));
    liveStore(seq.PatchLockBank, locked ? -1 : (p != nullptr ? p->currentBank_ : 0));
    liveStore(seq.modified, true);
    setSoftButtonPressed(2, !locked);
}

// The file is renamed; a sequence the card has no file for, or whose file could not be
// renamed, is saved instead (under the new name when the library took it), so the data is on
// the card either way; a save the card refuses shows FAILURE. A blank name changes nothing.
// The page is shown again in every case.
void UiScreenProgSeq::renameSequence(const std::string& name) {
    Sequencer* s = sequencer();
    // An empty name counts as blank too, since the search then finds no character other than a
    // space.
    const bool blank = name.find_first_not_of(' ') == std::string::npos;
    bool stored = true;
    if (s != nullptr && uiMain_ != nullptr && !blank) {
        const int bank = s->currentBank();
        const int seq = s->currentSeq();
        const auto b = static_cast<std::size_t>(bank);
        if (s->renameSequence(bank, seq, name) != 0) {
            stored = s->seqManager().saveSequence(bank, seq, s->banks()[b].sequences[seq],
                                                  s->banks()[b].settings) == 0;
            // What is on the card now is the sequence's saved state.
            s->postCommand(SeqCommand::CopySequence, {bank, seq, bank, seq});
        }
        // The name is read back from the library and not taken from the argument, so the page
        // shows what the library holds after the attempt.
        uiMain_->sequenceName_.set(
            s->seqManager().library_.itemNames_[b][static_cast<std::size_t>(seq)].c_str());
        redraw();
    }
    if (uiMain_ == nullptr) return;
    uiMain_->showScreen(SCREEN_ID);
    if (!stored) uiMain_->showPopup(FAILURE_TEXT);
}

void UiScreenProgSeq::onInitRelease() {
    // The hold is copied and cleared before any return, so the next init press starts afresh
    // whatever this release does.
    const int hold = initHold_;
    initHold_ = IDLE;
    // Init used together with another button was a modifier, so letting it go must not open the
    // confirmation.
    if (hold == INIT_ELSEWHERE || uiMain_ == nullptr) return;
    if (Sequencer* s = sequencer(); s != nullptr && initSeqScreen_ != nullptr) {
        // The target is the loaded sequence, not the bank the buttons address, which may be a
        // different one.
        initSeqScreen_->bank_ = s->currentBank();
        initSeqScreen_->sequence_ = s->currentSeq();
    }
    uiMain_->showScreen(CONFIRM_INIT_SEQ);
}

void UiScreenProgSeq::onCopyPress() {
    // Copy is ignored during an init hold and during chain entry.
    if (initHold_ != IDLE) return;
    if (Sequencer* s = sequencer(); s != nullptr && copySeqScreen_ != nullptr)
        copySeqScreen_->setSource(s->currentBank(), s->currentSeq());
    enterMode(COPY_SCREEN, SECTION_SEQ, COPY_MODE);
}

void UiScreenProgSeq::onSavePress() {
    saveSeqScreen_.open();
}

void UiScreenProgSeq::onCompare(bool pressed) {
    if (uiMain_ != nullptr) holdSequenceCompare(*uiMain_, pressed);
}

// A patch compare still running ends: the parked edit comes back into both timbres.
void UiScreenProgSeq::enterPage() {
    if (panelState_ == nullptr) return;
    if (uiMain_ != nullptr) endCompareKeepingEdit(*uiMain_);
    panelState_->programmerPage.ledLevel_ = 0;
}

void UiScreenProgSeq::leavePage() {
    // Done before the panel test, so chain mode ends even when there is no panel.
    if (Sequencer* s = sequencer()) s->settings().chainMode.store(false);
    if (panelState_ == nullptr) return;
    // updatePage() may have left a button blinking; the mode is reset so that it does not carry
    // over to the next page.
    for (GlobalPanelToggle& button : panelState_->stepButton) button.ledMode_ = STEADY;
}

void UiScreenProgSeq::updatePage() {
    Sequencer* s = sequencer();
    if (s == nullptr || panelState_ == nullptr) return;
    const int shown = s->currentSeq();
    // With another bank addressed, the button of the loaded number stays unlit, because pressing
    // it would choose a different sequence.
    const bool sameBank = nextBank() == s->currentBank();
    const bool pending = s->changePending();
    const int next = s->pendingSeq();
    for (int i = 0; i < 16; ++i) {
        GlobalPanelToggle& button = panelState_->stepButton[static_cast<std::size_t>(i)];
        // Tested before the pending change, so the loaded sequence's button stays steady even if
        // the queued sequence has the same number.
        if (i == shown && sameBank) {
            button.ledLevel_ = 127;
            button.ledMode_ = STEADY;
        } else if (pending && i == next) {
            button.ledMode_ = BLINKING;
        } else {
            button.ledLevel_ = 0;
            button.ledMode_ = STEADY;
        }
    }
}

}  // namespace ui
