/*
 * Runs the step page's buttons as a state machine: one object per mode, each reacting to presses
 * and handing control on through changeState(). Normal selects steps and arms note entry,
 * InitHeldDown clears the selected step, and the copy modes lead from COPY held through source and
 * destination to the ENTER that copies. The selected step and the copy source, count and
 * destination live on the UiScreenProgStep page, so the next mode finds them there. Note entry
 * reaches the sequencer through its settings; when arming, stepInputMode is stored last, after the
 * fields it relies on.
 */
#include "ui/UiStateStep.h"

#include <algorithm>
#include <cstdlib>
#include <memory>
#include <vector>

#include "elements/PanelState.h"
#include "engine/PylonSoundengine.h"
#include "sequencer/LiveWords.h"
#include "sequencer/Sequencer.h"
#include "ui/PylonUiMain.h"
#include "ui/StepNoteEdits.h"
#include "ui/UiScreenProgStep.h"
#include "ui/UiScreenSeqProb.h"

namespace ui {
namespace {

constexpr int STEP_BUTTONS = 16;
constexpr int LED_STEADY = 2;
constexpr int LED_BLINK = 4;

// Length edits the router carries out (UI-to-router message kinds).
constexpr int HALVE = 1;
// The two variants that also clear or copy go out from CopyHeld; plain HALVE and DOUBLE go out
// from Normal with SHIFT.
constexpr int HALVE_AND_CLEAR = 2;
constexpr int DOUBLE = 3;
constexpr int DOUBLE_AND_COPY = 4;

// Shared helpers for the modes. The panel may be null, so each use of it is guarded.
class StepState : public UiStateStepBase {
  public:
    using UiStateStepBase::UiStateStepBase;

  protected:
    UiScreenProgStep& page() const { return *screen_; }
    PanelState* panel() const { return page().panelState(); }
    // Without a panel SHIFT counts as not held, so page + and - then just turn pages.
    bool shiftHeld() const { return panel() != nullptr && panel()->shiftButton.state_ != 0; }
    // Turns a button into a step of the whole sequence: button 3 on page 2 is 3 + 16 * 2 = step
    // 35.
    int pressedStep(int button) const { return button + 16 * page().stepPage_.load(); }
    void go(ProgStepMode mode) { page().changeState(mode); }
    // Page + / - without SHIFT: never past the last page that holds a step.
    bool nextPage() {
        const int p = page().stepPage_.load();
        // lastStep() is an index, not a count. With last step 20, page 0 moves to page 1 because
        // 20 is not below 16, while page 1 stays because 20 is below 32.
        if (p > 3 || page().lastStep() < 16 * (p + 1)) return false;
        page().stepPage_.store(p + 1);
        return true;
    }
    bool previousPage() {
        const int p = page().stepPage_.load();
        if (p <= 0) return false;
        page().stepPage_.store(p - 1);
        return true;
    }
};

// All sixteen step buttons steady and dark, not saved (Normal's enter and exit).
void darkenStepButtons(PanelState* panel) {
    if (panel == nullptr) return;
    for (auto& b : panel->stepButton) {
        b.ledMode_ = LED_STEADY;
        b.ledLevel_ = 0;
    }
}

// The resting mode. It works with three values of stepInputMode: 0 is no entry, 1 is entry into a
// pressed step, 2 is entry into the slots chosen with ENTER.
class Normal : public StepState {
  public:
    using StepState::StepState;
    void enter() override {
        darkenStepButtons(panel());
        page().chaseLightOn_.store(true);
    }
    void exit() override {
        darkenStepButtons(panel());
        page().chaseLightOn_.store(false);
    }

    void onProgStepPress(int button) override {
        UiScreenProgStep& p = page();
        const int s = pressedStep(button);
        Sequencer* seq = p.sequencer();
        if (s <= p.lastStep()) {
            // Playback is moved only while the sequencer is stopped, so choosing a step to edit
            // does not make a running sequence jump. The current chain entry is passed along, so
            // just the step changes.
            if (seq != nullptr && !seq->running())
                seq->requestPlayPosition(s, seq->playChainEntry());
            p.selectStep(s);
        }
        // Sub-pages other than these leave note entry unarmed; there a press can only cue and
        // select the step.
        if (p.subPage_ == 0 || p.subPage_ == UiScreenProgStep::COIN_TOSS_LANE) {
            if (PylonUiMain* ui = p.uiMain()) ui->showScreen(30);
            p.refocus(true);
            if (PylonSoundengine* engine = p.engine()) engine->encoderTarget_.store(nullptr);
            armStepEntry(s, p.coinTossShown());
        } else if (p.subPage_ == 2) {
            if (PylonUiMain* ui = p.uiMain()) ui->showScreen(55);
            armStepEntry(s, false);
        }
    }

    void onProgStepRelease(int button) override {
        UiScreenProgStep& p = page();
        Sequencer* seq = p.sequencer();
        // Only the button the page holds as pressed may end the entry, so releasing a different
        // one changes nothing.
        if (seq == nullptr || button != p.pressedButton_) return;
        SequencerSettings& st = seq->settings();
        // Entry armed by ENTER (2) must outlast the release of a step button; just the entry armed
        // by the press (1) ends here.
        if (st.stepInputMode.load() != 1) return;
        st.stepInputMode.store(0);
        st.recordLane.store(false);
        st.stepInputRestart.store(true);
        p.refocus(true);
    }

    void onCopyPress() override { go(ProgStepMode::CopyHeld); }

    // Works in three presses: the first opens slot selection, the second arms entry into the
    // selected slots, the third toggles the notes in those slots and disarms. On the STEP field
    // the first press does nothing.
    void onEnterRelease() override {
        UiScreenProgStep& p = page();
        Sequencer* seq = p.sequencer();
        if (!p.slotSelectMode_) {
            if (p.editField_ == UiScreenProgStep::STEP) return;
            // The mask is emptied before selection opens, so slots chosen in an earlier round do
            // not carry over.
            p.selectedSlots_ = 0;
            p.slotSelectMode_ = true;
            for (int i = 0; i < UiScreenProgStep::SLOTS; ++i) p.markSlotWidget(i, true);
            lv_group_focus_obj(p.slotWidget(0).container());
            p.useGroup(p.editField_);
            p.refocus(false);
            return;
        }
        if (seq == nullptr) return;
        SequencerSettings& st = seq->settings();
        if (st.stepInputMode.load() != 2) {
            // The next played note goes into every selected slot.
            st.recordStep.store(p.selectedStep_.load());
            // Bit k stands for slot k: slots 0 and 2 selected give a mask of 5.
            st.slotMask.store(p.selectedSlots_);
            st.recordLane.store(p.coinTossShown());
            st.stepInputMode.store(2);
            return;
        }
        // Reached when entry was armed but ENTER came again. Unselected slots are skipped, and the
        // last argument picks lane 1 while the coin-toss lane is shown, otherwise lane 0.
        for (int k = 0; k < UiScreenProgStep::SLOTS; ++k) {
            if ((p.selectedSlots_ & (1u << k)) == 0) continue;
            seq->toggleNote(p.selectedStep_.load(), k, p.coinTossShown() ? 1 : 0);
            p.focusSlotWidget(k);
        }
        st.stepInputMode.store(0);
        st.recordLane.store(false);
    }

    // Backs out one level per press, innermost first: armed slot entry, then slot selection, then
    // the focused field, then the coin-toss lane. The order of the tests matters, because several
    // of these can hold at once.
    void onBack() override {
        UiScreenProgStep& p = page();
        Sequencer* seq = p.sequencer();
        const int entry = seq != nullptr ? seq->settings().stepInputMode.load() : 0;
        // A null sequencer gives entry 0, so the dereferences in this branch are reached only with
        // a sequencer present.
        if (p.slotSelectMode_ && entry == 2) {
            seq->settings().stepInputMode.store(0);
            seq->settings().recordLane.store(false);
            for (int k = 0; k < UiScreenProgStep::SLOTS; ++k)
                if ((p.selectedSlots_ & (1u << k)) != 0) p.focusSlotWidget(k);
        } else if (p.slotSelectMode_) {
            p.resetSlotSelection();
            p.refocus(false);
        } else if (p.editField_ != UiScreenProgStep::STEP) {
            lv_group_focus_obj(p.headerCells_[0]);
        } else if (p.coinTossShown()) {
            p.subPage_ = 0;
            // The current step is selected again after the sub-page changes, and the full redraw
            // follows.
            p.selectStep(p.selectedStep_.load());
            p.redrawAll_ = true;
            p.refocus(false);
        }
    }

    void onPagePlus() override {
        if (shiftHeld()) {
            page().sendLengthEdit(DOUBLE);
        } else {
            nextPage();
        }
    }
    void onPageMinus() override {
        if (shiftHeld()) {
            page().sendLengthEdit(HALVE);
        } else {
            previousPage();
        }
    }

  private:
    // Note entry into step s: each played note goes into the next slot of the step.
    void armStepEntry(int s, bool coinToss) {
        Sequencer* seq = page().sequencer();
        if (seq == nullptr) return;
        SequencerSettings& st = seq->settings();
        // Everything the entry needs is stored before the mode that switches it on. Stored the
        // other way round, a reader could see mode 1 with the previous step or lane.
        st.stepInputRestart.store(true);
        st.recordStep.store(s);
        st.recordLane.store(coinToss);
        st.stepInputMode.store(1);
    }
};

// INIT is down. The clearing happens on release, so BACK pressed before that returns to Normal
// with the step untouched.
class InitHeldDown : public StepState {
  public:
    using StepState::StepState;
    void onInitRelease() override {
        UiScreenProgStep& p = page();
        Sequence* s = p.sequence();
        Sequencer* seq = p.sequencer();
        if (s != nullptr && seq != nullptr) {
            // Stays at its default unless the live-record button's state is set and timbre 0 or 1
            // is being edited; then initStep gets a filter carrying that timbre.
            TimbreFilter filter;
            const int timbre = seq->settings().editTimbre.load();
            if (panel() != nullptr && panel()->seqLiveRecMode.state_ != 0 &&
                (timbre == 0 || timbre == 1)) {
                filter = TimbreFilter{true, timbre};
            }
            // The selected step is clamped because it directly indexes the steps array below.
            const int step = std::clamp(p.selectedStep_.load(), 0, SEQ_STEP_COUNT - 1);
            bool cleared = false;
            {
                // Edited on a copy: the router plays and records into the live step.
                LiveEdit<SeqStep> edit(&s->steps[static_cast<std::size_t>(step)]);
                cleared = initStep(*edit.get(), p.subPage_, filter);
            }
            // Stored after the inner scope has closed the edit, and only if initStep returned
            // true, so an init that reports no change does not mark the sequence as modified.
            if (cleared) liveStore(s->modified, true);
            if (p.subPage_ == 0 || p.subPage_ == 1 ||
                p.subPage_ == UiScreenProgStep::COIN_TOSS_LANE)
                p.noteStepEdited();
            if (p.probScreen_ != nullptr && p.subPage_ != 2 && p.subPage_ != 4 && p.subPage_ != 5)
                p.probScreen_->refreshValues();
            p.redrawAll_ = true;
        }
        go(ProgStepMode::Normal);
    }
    void onBack() override { go(ProgStepMode::Normal); }
};

// Left only by hide, show or the next INIT press.
class InitingElsewhere : public StepState {
  public:
    using StepState::StepState;
};

// COPY lit while the copy states run.
class CopyState : public StepState {
  public:
    using StepState::StepState;
    void exit() override {
        if (panel() != nullptr) panel()->copyButton.ledLevel_ = 0;
    }
    void onBack() override { go(ProgStepMode::Normal); }

  protected:
    // Called from the enter() of each copy mode, because exit() turns the light off at every
    // change between them.
    void lightCopy() {
        if (panel() == nullptr) return;
        setLedMode(panel()->copyButton, LED_STEADY);
        panel()->copyButton.ledLevel_ = 127;
    }
    // Saves every step button's mode; the listed steps on the shown page blink.
    void blinkSteps(const std::vector<int>& steps) {
        if (panel() == nullptr) return;
        // Steps are matched by absolute number: on page 1 first is 16, so step 18 blinks on button
        // 2. Listed steps on another page light nothing here.
        const int first = 16 * page().stepPage_.load();
        for (int b = 0; b < STEP_BUTTONS; ++b) {
            auto& button = panel()->stepButton[static_cast<std::size_t>(b)];
            const bool blink = std::find(steps.begin(), steps.end(), first + b) != steps.end();
            setLedMode(button, blink ? LED_BLINK : LED_STEADY);
            // A blinking button keeps its level; the others are set dark.
            if (!blink) button.ledLevel_ = 0;
        }
    }
    // Consecutive step numbers: range(5, 3) gives 5, 6, 7, and a count of zero or less gives an
    // empty list. The end is not limited, so numbers may lie beyond the shown page.
    static std::vector<int> range(int from, int count) {
        std::vector<int> steps;
        for (int i = 0; i < count; ++i) steps.push_back(from + i);
        return steps;
    }
    // Page + / - while choosing: the page moves and the lights follow.
    void onPagePlus() override {
        // Changing to the mode already active runs its enter() again, which redraws the blinking
        // for the new page. When the page cannot move, nothing is re-entered.
        if (nextPage()) go(page().currentIndex());
    }
    void onPageMinus() override {
        if (previousPage()) go(page().currentIndex());
    }
};

// COPY is still down. A step button pressed now sets the source, page + or - changes the length
// instead of the page, and releasing COPY alone takes the selected step as source.
class CopyHeld : public CopyState {
  public:
    using CopyState::CopyState;
    void enter() override {
        lightCopy();
        // The same object serves each COPY press, so the flag from the previous hold has to be
        // cleared.
        lengthChanged_ = false;
    }
    void onProgStepPress(int button) override {
        UiScreenProgStep& p = page();
        const int s = pressedStep(button);
        const int selected = p.selectedStep_.load();
        if (s == selected) {
            p.copySourceStep_ = s;
            go(ProgStepMode::CopySelectingDest);
        } else {
            // The range runs from the lower to the higher step, both included, whichever was
            // pressed: selected 3 and pressed 7 give source 3 and count 5; pressed 1 gives source
            // 1 and count 3.
            p.copySourceStep_ = std::min(s, selected);
            p.copyStepCount_ = std::abs(s - selected) + 1;
            go(ProgStepMode::CopyRangeSelectingDest);
        }
    }
    void onCopyRelease() override {
        // After a length edit the hold has done its job, so the release must not go on to ask for
        // a copy destination.
        if (lengthChanged_) {
            go(ProgStepMode::Normal);
        } else {
            page().copySourceStep_ = page().selectedStep_.load();
            go(ProgStepMode::CopySelectingDest);
        }
    }
    void onPagePlus() override {
        page().sendLengthEdit(DOUBLE_AND_COPY);
        lengthChanged_ = true;
    }
    void onPageMinus() override {
        page().sendLengthEdit(HALVE_AND_CLEAR);
        lengthChanged_ = true;
    }

    bool lengthChanged_ = false;
};

// The source step blinks until a step button names the destination; ENTER does nothing yet.
class CopySelectingDest : public CopyState {
  public:
    using CopyState::CopyState;
    void enter() override {
        lightCopy();
        blinkSteps({page().copySourceStep_});
    }
    void onProgStepPress(int button) override {
        page().copyDestStep_ = pressedStep(button);
        go(ProgStepMode::CopyWaitingForConfirm);
    }
};

// Source and destination both blink. Pressing another step replaces the destination and re-enters
// the mode, so the copy is made only on ENTER.
class CopyWaitingForConfirm : public CopyState {
  public:
    using CopyState::CopyState;
    void enter() override {
        lightCopy();
        blinkSteps({page().copySourceStep_, page().copyDestStep_});
    }
    void onProgStepPress(int button) override {
        page().copyDestStep_ = pressedStep(button);
        go(ProgStepMode::CopyWaitingForConfirm);
    }
    void onEnterRelease() override {
        UiScreenProgStep& p = page();
        if (Sequence* s = p.sequence()) copyStep(*s, p.copySourceStep_, p.copyDestStep_);
        // The destination becomes the selected step, clamped to the sequence record. This and the
        // return to Normal happen even when there is no sequence to copy in.
        p.selectStep(std::clamp(p.copyDestStep_, 0, SEQ_STEP_COUNT - 1));
        p.redrawAll_ = true;
        go(ProgStepMode::Normal);
    }
};

// Like CopySelectingDest, but for copyStepCount_ steps starting at copySourceStep_.
class CopyRangeSelectingDest : public CopyState {
  public:
    using CopyState::CopyState;
    void enter() override {
        lightCopy();
        blinkSteps(range(page().copySourceStep_, page().copyStepCount_));
    }
    void onProgStepPress(int button) override {
        page().copyDestStep_ = pressedStep(button);
        go(ProgStepMode::CopyRangeWaitingForConfirm);
    }
};

class CopyRangeWaitingForConfirm : public CopyState {
  public:
    using CopyState::CopyState;
    void enter() override {
        lightCopy();
        // Both ranges blink together: source 0, count 4 and destination 8 light steps 0 to 3 and 8
        // to 11. Overlapping steps appear twice in the list, which the search in blinkSteps
        // tolerates.
        std::vector<int> steps = range(page().copySourceStep_, page().copyStepCount_);
        for (int s : range(page().copyDestStep_, page().copyStepCount_)) steps.push_back(s);
        blinkSteps(steps);
    }
    void onProgStepPress(int button) override {
        page().copyDestStep_ = pressedStep(button);
        go(ProgStepMode::CopyRangeWaitingForConfirm);
    }
    void onEnterRelease() override {
        UiScreenProgStep& p = page();
        // The sequencer's range copy stays inside the sequence's steps and the record.
        if (Sequence* s = p.sequence())
            copyStepRange(*s, p.copySourceStep_, p.copyStepCount_, p.copyDestStep_);
        p.selectStep(std::clamp(p.copyDestStep_, 0, SEQ_STEP_COUNT - 1));
        p.redrawAll_ = true;
        go(ProgStepMode::Normal);
    }
};

}  // namespace

// Each mode a handler can switch to needs its object here; a new ProgStepMode must be added to
// this list as well. The page owns the objects and each keeps a pointer back to it.
void installStepStates(UiScreenProgStep& page) {
    page.setState(ProgStepMode::Normal, std::make_unique<Normal>(&page));
    page.setState(ProgStepMode::InitHeldDown, std::make_unique<InitHeldDown>(&page));
    page.setState(ProgStepMode::InitingElsewhere, std::make_unique<InitingElsewhere>(&page));
    page.setState(ProgStepMode::CopyHeld, std::make_unique<CopyHeld>(&page));
    page.setState(ProgStepMode::CopySelectingDest, std::make_unique<CopySelectingDest>(&page));
    page.setState(ProgStepMode::CopyWaitingForConfirm,
                  std::make_unique<CopyWaitingForConfirm>(&page));
    page.setState(ProgStepMode::CopyRangeSelectingDest,
                  std::make_unique<CopyRangeSelectingDest>(&page));
    page.setState(ProgStepMode::CopyRangeWaitingForConfirm,
                  std::make_unique<CopyRangeWaitingForConfirm>(&page));
}

}  // namespace ui
