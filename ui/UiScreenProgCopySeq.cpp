/*
 * Lets the user pick a destination for a sequence copy and hands the copy to the sequencer as a
 * command. The source is given through setSource() before the page is entered; enterPage() then
 * starts at the prompt, and the first program button pressed leads to the choice, where the
 * buttons pick sequences or, after SEQ BANK, banks. The states store a pick in the screen and
 * change state, and entering a state redraws the lights and labels from those fields. Confirm and
 * cancel both end on the sequence page.
 */
#include "ui/UiScreenProgCopySeq.h"

#include <algorithm>
#include <cstdio>

#include "elements/PanelState.h"
#include "sequencer/Sequencer.h"
#include "ui/PylonUiMain.h"
#include "ui/UiSeqNames.h"
#include "ui/UiStyleManager.h"
#include "ui/text/Localizer.h"

namespace ui {
namespace {

constexpr int TITLE_TEXT = 937;   // "COPY SEQUENCE"
constexpr int PROMPT_TEXT = 938;  // "SELECT A SEQUENCE TO COPY"
constexpr int FROM_TEXT = 931;
constexpr int TO_TEXT = 932;
constexpr int CONFIRM_TEXT = 58;
constexpr int SEQ_BANK_TEXT = 479;
constexpr int CANCEL_TEXT = 50;
constexpr int SEQUENCE_PAGE = 4;
constexpr int LED_HELD = 1;
constexpr int LED_BLINK = 4;

bool valid(int index) {
    return index >= 0 && index < 16;
}

// Every program button saved; the given ones blink, the others light.
class CopySeqState : public UiStateCopySeqBase {
  public:
    using UiStateCopySeqBase::UiStateCopySeqBase;

  protected:
    // A value of -1 matches no button, so a caller with a single position passes it for the other.
    // If both are equal, one button blinks.
    void blink(int a, int b) {
        PanelState* panel = screen_->panelState();
        if (panel == nullptr) return;
        for (int i = 0; i < 16; ++i)
            setLedMode(panel->stepButton[static_cast<std::size_t>(i)],
                       i == a || i == b ? LED_BLINK : LED_HELD);
    }
};

// The opening prompt: only the source blinks and the position lines stay hidden until a
// destination is picked. The source itself is accepted as a pick.
class WaitingOnFirstToSeq : public CopySeqState {
  public:
    using CopySeqState::CopySeqState;
    void enter() override {
        blink(screen_->sourceSequence_, -1);
        screen_->showChoice(false);
    }
    void onProgStep(int index) override {
        // Stored before the change of state, because entering the next state reads it for the
        // blinking buttons and the text.
        screen_->destSequence_ = index;
        screen_->changeState(CopySeqMode::SelectNewToSeq);
    }
};

class SelectNewToSeq : public CopySeqState {
  public:
    using CopySeqState::CopySeqState;
    void enter() override {
        blink(screen_->sourceSequence_, screen_->destSequence_);
        screen_->showChoice(true);
        // The SEQ BANK button doubles as an indicator: released while the program buttons pick
        // sequences, pressed while they pick banks.
        screen_->setSoftButtonPressed(2, false);
    }
    void onProgStep(int index) override {
        screen_->destSequence_ = index;
        // Changing to the same state has enter() run again, which moves the blinking light and the
        // destination line to the new pick.
        screen_->changeState(CopySeqMode::SelectNewToSeq);
    }
    void onConfirm() override { screen_->runCopy(); }
    void onSeqBank() override { screen_->changeState(CopySeqMode::SelectToBank); }
};

// The counterpart of SelectNewToSeq for banks. The two share the confirm and switch to each other
// with SEQ BANK, and neither touches the other's pick.
class SelectToBank : public CopySeqState {
  public:
    using CopySeqState::CopySeqState;
    void enter() override {
        blink(screen_->sourceBank_, screen_->destBank_);
        screen_->showChoice(true);
        screen_->setSoftButtonPressed(2, true);
    }
    void onProgStep(int index) override {
        screen_->destBank_ = index;
        screen_->changeState(CopySeqMode::SelectToBank);
    }
    void onConfirm() override { screen_->runCopy(); }
    void onSeqBank() override { screen_->changeState(CopySeqMode::SelectNewToSeq); }
};

}  // namespace

UiScreenProgCopySeq::UiScreenProgCopySeq(const ui_screen_construction_args_t& args)
    : UiScreenProgBase(args) {
    setState(CopySeqMode::WaitingOnFirstToSeq, std::make_unique<WaitingOnFirstToSeq>(this));
    setState(CopySeqMode::SelectNewToSeq, std::make_unique<SelectNewToSeq>(this));
    setState(CopySeqMode::SelectToBank, std::make_unique<SelectToBank>(this));
    box_ = std::make_unique<UiComponentTitledRect>(localizer_, styleManager_, screenObject_);
    auto label = [this](int style, int textId) {
        lv_obj_t* l = lv_label_create(screenObject_);
        styleManager_->addStyle(l, style);
        // Text id 0 stands for a label that starts empty and is filled in by redraw().
        lv_label_set_text_static(l, localizer_ != nullptr && textId != 0
                                        ? localizer_->lookup(static_cast<unsigned>(textId))
                                        : "");
        return l;
    };
    promptLabel_ = label(3, PROMPT_TEXT);
    lv_obj_align(promptLabel_, LV_ALIGN_TOP_MID, 0, 32);
    fromLabel_ = label(4, FROM_TEXT);
    lv_obj_set_pos(fromLabel_, 12, 25);
    toLabel_ = label(4, TO_TEXT);
    lv_obj_set_pos(toLabel_, 28, 39);
    sourcePosition_ = label(3, 0);
    sourceName_ = label(3, 0);
    destPosition_ = label(3, 0);
    destName_ = label(3, 0);
    makeSoftButton(0, CONFIRM_TEXT);
    makeSoftButton(2, SEQ_BANK_TEXT);
    makeSoftButton(3, CANCEL_TEXT);
}

Sequencer* UiScreenProgCopySeq::sequencer() const {
    return uiMain_ != nullptr ? uiMain_->sequencer_ : nullptr;
}

// The destination starts equal to the source, so picking only a bank keeps the sequence number:
// after setSource(0, 4), choosing bank 3 gives B03:S05.
void UiScreenProgCopySeq::setSource(int bank, int sequence) {
    sourceBank_ = destBank_ = bank;
    sourceSequence_ = destSequence_ = sequence;
}

// Shows either the prompt or the position lines with CONFIRM and SEQ BANK, never both. CANCEL is
// left alone, as it is valid in either case.
void UiScreenProgCopySeq::showChoice(bool shown) {
    for (lv_obj_t* l :
         {fromLabel_, toLabel_, sourcePosition_, sourceName_, destPosition_, destName_}) {
        if (shown)
            lv_obj_clear_flag(l, LV_OBJ_FLAG_HIDDEN);
        else
            lv_obj_add_flag(l, LV_OBJ_FLAG_HIDDEN);
    }
    if (shown)
        lv_obj_add_flag(promptLabel_, LV_OBJ_FLAG_HIDDEN);
    else
        lv_obj_clear_flag(promptLabel_, LV_OBJ_FLAG_HIDDEN);
    for (int i : {0, 2}) {
        if (lv_obj_t* b = softButton(i)) {
            if (shown)
                lv_obj_clear_flag(b, LV_OBJ_FLAG_HIDDEN);
            else
                lv_obj_add_flag(b, LV_OBJ_FLAG_HIDDEN);
        }
    }
    redraw();
}

void UiScreenProgCopySeq::redraw() {
    if (localizer_ != nullptr)
        lv_label_set_text_static(box_->titleLabel(), localizer_->lookup(TITLE_TEXT));
    if (uiMain_ == nullptr) return;
    // Positions are 1..16; the limits keep the text inside its buffer whatever the fields hold.
    auto position = [](std::array<char, 18>& out, int bank, int sequence) {
        std::snprintf(out.data(), out.size(), ":B%02d:S%02d", std::clamp(bank + 1, 0, 99),
                      std::clamp(sequence + 1, 0, 99));
    };
    position(sourceText_, sourceBank_, sourceSequence_);
    position(destText_, destBank_, destSequence_);
    // The names are kept in members because the labels hold on to the pointer. Assigning may move
    // the characters, so the labels must be given the new pointers below.
    sourceNameText_ = sequenceName(*uiMain_, sourceBank_, sourceSequence_);
    destNameText_ = sequenceName(*uiMain_, destBank_, destSequence_);
    lv_label_set_text_static(sourcePosition_, sourceText_.data());
    lv_label_set_text_static(destPosition_, destText_.data());
    lv_label_set_text_static(sourceName_, sourceNameText_.c_str());
    lv_label_set_text_static(destName_, destNameText_.c_str());
    // Each label right after the one before it, tops aligned.
    for (auto [l, after] :
         {std::pair{sourcePosition_, fromLabel_}, std::pair{sourceName_, sourcePosition_},
          std::pair{destPosition_, toLabel_}, std::pair{destName_, destPosition_}}) {
        // A label's new width counts only once the layout is updated, and the next label is placed
        // by it. That is also why each position comes before its name in the list.
        lv_obj_update_layout(screenObject_);
        lv_obj_align_to(l, after, LV_ALIGN_OUT_RIGHT_TOP, 1, 0);
    }
}

void UiScreenProgCopySeq::onProgStepPress() {
    // Without the main object the index becomes -1, which valid() rejects like any other number
    // outside 0 to 15.
    const int index = uiMain_ != nullptr ? uiMain_->requests_.progStepPressIndex_.get() : -1;
    if (valid(index)) currentState()->onProgStep(index);
}

// The sequencer puts the saved state back into the sequence that was current, loads the
// destination and copies the live source into it as an unsaved edit.
void UiScreenProgCopySeq::runCopy() {
    Sequencer* s = sequencer();
    // All four numbers are checked because they index the name table and go to the sequencer. If
    // one is out of range nothing is posted, but the page still closes.
    if (s != nullptr && valid(sourceBank_) && valid(sourceSequence_) && valid(destBank_) &&
        valid(destSequence_)) {
        if (uiMain_ != nullptr) {
            const auto& names = s->seqManager().library_.itemNames_;
            // The display takes over the source's name and the destination's bank here, not as
            // part of the command.
            uiMain_->sequenceName_.set(names[static_cast<std::size_t>(sourceBank_)]
                                            [static_cast<std::size_t>(sourceSequence_)]
                                                .c_str());
            uiMain_->seqNextBank_ = destBank_;
        }
        s->postCommand(SeqCommand::LoadAndCopy,
                       {sourceBank_, sourceSequence_, destBank_, destSequence_});
    }
    // A confirmed copy leaves the page the same way as a cancelled one.
    cancel();
}

void UiScreenProgCopySeq::cancel() {
    selectPage(SEQUENCE_PAGE);
}

void UiScreenProgCopySeq::onMoreButton(int) {
    if (uiMain_ != nullptr) uiMain_->switchMode(SEQUENCE_PAGE, SEQUENCE_PAGE);
}

// The page left put its own program lights back after the show: the choice starts again.
void UiScreenProgCopySeq::enterPage() {
    if (panelState_ != nullptr) {
        panelState_->copyButton.ledLevel_ = 127;
        panelState_->programmerPage.ledLevel_ = 0;
    }
    // Only the state starts again. Source and destination keep their values, so a new source has
    // to be set before the page is entered.
    changeState(CopySeqMode::WaitingOnFirstToSeq);
}

void UiScreenProgCopySeq::leavePage() {
    if (panelState_ != nullptr) panelState_->copyButton.ledLevel_ = 0;
    // The state has changed the modes of the sixteen program buttons; they are put back here so
    // that the next page does not inherit the blinking.
    if (UiStateCopySeqBase* state = currentState()) {
        state->exit();
        state->restoreLedModes();
    }
}

}  // namespace ui
