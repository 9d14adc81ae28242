// The step page over a real sequencer and the UI main object: what each field shows, the
// step buttons and the page of steps, the data-entry knob and soft buttons of each field, the
// slot selection, the chase light and the page's modes (init, copy of one step and of a range),
// with pictures of each field.
#include <gtest/gtest.h>

#include <fcntl.h>

#include <string>

#include "midi/MidiScheduler.h"
#include "platform/Framebuffer.h"
#include "platform/MessageQueue.h"
#include "sequencer/Sequencer.h"
#include "tests/support/ReferenceImage.h"
#include "tests/ui/UiSequencerFixture.h"
#include "ui/UiDisplay.h"
#include "ui/UiScreenProgStep.h"

namespace {

using ui::UiScreenProgStep;

class UiStepPageTest : public uitest::UiSequencerTest {
  protected:
    // The page is fetched before it is shown because the tests reach into its fields directly. The
    // mode check makes sure each test starts from the same UI mode.
    void SetUp() override {
        UiSequencerTest::SetUp();
        page_ = static_cast<UiScreenProgStep*>(ui_->screen(30));
        ASSERT_NE(page_, nullptr);
        showStepPage();
        ASSERT_EQ(ui_->currentMode(), 5);
    }
    SeqNote& note(int step, int slot) { return seq().steps[step].notes[slot]; }
    // Sets pitch, gate, velocity and the active flag only. Tie, timbre and time offset keep what
    // the slot held, so tests set those afterwards through note().
    void put(int step, int slot, int pitch, float gate = 0.5f, int velocity = 100) {
        SeqNote& n = note(step, slot);
        n.Pitch = pitch;
        n.GateLength = gate;
        n.Velocity = velocity;
        n.Active = true;
    }
    // Focusing the header cell is how a field is chosen. The pump then lets the page act on it
    // before the caller looks at the widgets.
    void focusField(int field) {
        lv_group_focus_obj(page_->headerCells_[field]);
        pump();
    }
    void turn(int field, float detents) {
        // The knob's total moves by the detents (increment scales by 4 x its step).
        GlobalVirtualEndlessKnob* knob = page_->fieldKnob(field);
        knob->increment(detents / (4.0f * knob->step_));
        pump();
    }
    UiScreenProgStep* page_ = nullptr;
};

// Below one step the gate reads in hundredths, so 0.5 gives "50". From one step on it reads in
// whole steps, with S for a plain gate and T for a tied one. A tie shorter than a step shows TIE
// in place of its number. The bar stops at 100, which is why 2.0 does not give 200.
TEST_F(UiStepPageTest, GateFieldShowsHundredthsWholeStepsAndTies) {
    struct Case {
        float gate;
        bool tie;
        const char* text;
        int level;
    } cases[] = {
        {0.5f, false, "50", 50},
        {1.0f, false, "1S", 100},
        {2.0f, true, "2T", 100},
        {0.5f, true, "TIE", 50},
    };
    // Case i goes into slot i of step 0, the selected step, so one focus change shows all four at
    // once.
    for (int i = 0; i < 4; ++i) {
        put(0, i, 60 + i, cases[i].gate);
        note(0, i).IsTie = cases[i].tie;
    }
    focusField(UiScreenProgStep::GATE);
    for (int i = 0; i < 4; ++i) {
        const auto& w = *page_->gateWidgets_[i];
        EXPECT_EQ(text(w.numberLabel()), cases[i].text) << i;
        EXPECT_EQ(lv_bar_get_value(w.bar()), cases[i].level) << i;
        EXPECT_FALSE(lv_obj_has_flag(w.container(), LV_OBJ_FLAG_HIDDEN));
    }
    EXPECT_TRUE(lv_obj_has_flag(page_->noteWidgets_[0]->container(), LV_OBJ_FLAG_HIDDEN));
    EXPECT_FALSE(lv_obj_has_flag(page_->gateWidgets_[5]->placeholder(), LV_OBJ_FLAG_HIDDEN))
        << "an empty slot shows its placeholder";
}

// The text gives the exact offset, but the marker's position does not follow it one to one: with a
// grid of 6, offsets -3 and 0 both stand at x 2, while +4 stands at 32. The wider frame of 70 goes
// with the ON BEAT text.
TEST_F(UiStepPageTest, TimeFieldPlacesTheMarkerOnTheGrid) {
    seq().PostTimeQtzMode = 1;  // grid of 6
    put(0, 0, 60);
    note(0, 0).TimeOffset = 4;
    put(0, 1, 62);
    note(0, 1).TimeOffset = -3;
    put(0, 2, 64);
    focusField(UiScreenProgStep::TIME);
    EXPECT_FALSE(lv_obj_has_flag(page_->timeRuler_, LV_OBJ_FLAG_HIDDEN));
    EXPECT_TRUE(lv_obj_has_flag(page_->columnFrames_[0]->canvas(), LV_OBJ_FLAG_HIDDEN));
    struct Case {
        int x;
        const char* text;
        int frameWidth;
    } cases[] = {{32, "+4", 50}, {2, "-3", 50}, {2, "ON BEAT", 70}};
    for (int i = 0; i < 3; ++i) {
        const auto& w = *page_->timeWidgets_[i];
        EXPECT_EQ(lv_obj_get_x_aligned(w.container()), cases[i].x) << i;
        EXPECT_EQ(text(w.offsetLabel()), cases[i].text) << i;
        EXPECT_EQ(w.frameWidth(), cases[i].frameWidth) << i;
        EXPECT_EQ(w.quantGrid_, 6);
    }
    EXPECT_TRUE(lv_obj_has_flag(page_->timeWidgets_[3]->container(), LV_OBJ_FLAG_HIDDEN));
}

TEST_F(UiStepPageTest, StepButtonsShowThePageAndFollowAShorterSequence) {
    // Length holds the index of the last step, so 31 means 32 steps, or two pages of 16.
    seq().Length = 31;
    // Using the last slot shows that a note in a slot other than the first is enough to light the
    // step's button at 60.
    put(1, 7, 60);  // only slot 7
    pump();
    auto level = [this](int b) { return panel_->stepButton[b].ledLevel_.load(); };
    EXPECT_EQ(level(0), 127);  // selected
    EXPECT_EQ(level(1), 60);
    EXPECT_EQ(level(2), 0);
    EXPECT_EQ(panel_->programmerPage.ledLevel_.load(), 127);

    // Step 40 is pulled back to the last step, 31, and the page follows it: 31 / 16 = 1.
    page_->selectStep(40);  // behind the sequence now
    pump();
    EXPECT_EQ(page_->selectedStep_.load(), 31);
    EXPECT_EQ(page_->stepPage_.load(), 1);
    EXPECT_EQ(panel_->programmerPage.index_, 1);

    // A 16-step sequence on page 1: back one page, the lights kept for that cycle.
    seq().Length = 15;
    // The atomics are written directly, since selectStep would choose a page to match the step.
    // This leaves page 1 shown for a sequence that has only page 0, the state updatePage has to
    // repair.
    page_->stepPage_.store(1);
    page_->selectedStep_.store(0);
    const auto before = level(5);
    page_->updatePage();
    EXPECT_EQ(page_->stepPage_.load(), 0);
    EXPECT_EQ(level(5), before);
}

// The knob wraps only when it starts on an end: 15 + 1 gives 0 and 0 - 1 gives 15. A large turn
// from inside stops at the end instead: 3 - 20 = -17 gives 0, where a plain modulo by 16 would
// give 15.
TEST_F(UiStepPageTest, StepKnobWrapsAroundTheSequence) {
    struct Case {
        int from, d, to;
    } cases[] = {{15, 1, 0}, {0, -1, 15}, {3, -20, 0}, {5, 3, 8}};
    for (const Case& c : cases) {
        page_->selectStep(c.from);
        turn(UiScreenProgStep::STEP, static_cast<float>(c.d));
        EXPECT_EQ(page_->selectedStep_.load(), c.to) << c.from << " " << c.d;
    }
}

TEST_F(UiStepPageTest, FieldKnobsEditTheSelectedNotesOrToggleTheFocusedSlot) {
    // No active note: the turn switches the focused slot on with the default note.
    sequencer_.settings().defaultPitch.store(48);
    focusField(UiScreenProgStep::NOTE);
    // The detent is spent on switching the slot on, so the pitch is the default 48 and not 49.
    turn(UiScreenProgStep::NOTE, 1.0f);
    EXPECT_TRUE(note(0, 0).Active);
    EXPECT_EQ(note(0, 0).Pitch, 48);

    // The focus on slot 0 alone, then edits per field.
    raise(ui_->requests_.enterReleased_);  // slot selection: slot 0
    ASSERT_TRUE(page_->slotSelectMode_);
    ASSERT_EQ(page_->selectedSlots_, 1);
    turn(UiScreenProgStep::NOTE, 2.0f);
    EXPECT_EQ(note(0, 0).Pitch, 50);
    // 50 + 60 = 110 lies above 96, and the whole turn is dropped rather than cut to 96. Velocity,
    // time and timbre below are cut to their limits instead.
    turn(UiScreenProgStep::NOTE, 60.0f);
    EXPECT_EQ(note(0, 0).Pitch, 50) << "beyond 96 nothing changes";
    // Slot selection is left before the table moves the focus between the header cells.
    raise(ui_->requests_.backPressed_);
    EXPECT_FALSE(page_->slotSelectMode_);

    // The rows run in order on the same note and build on each other: velocity falls to 0, then
    // rises to 5. A turn of -200 is larger than the MIDI velocity range, so it ends at 0 from any
    // valid start. Time stops at 23 and timbre at 1. The member pointer lets one loop check
    // different fields.
    struct Case {
        int field;
        float d;
        int SeqNote::*member;
        int expected;
    } cases[] = {
        {UiScreenProgStep::VEL, -200.0f, &SeqNote::Velocity, 0},
        {UiScreenProgStep::VEL, 5.0f, &SeqNote::Velocity, 5},
        {UiScreenProgStep::TIME, 30.0f, &SeqNote::TimeOffset, 23},
        {UiScreenProgStep::TIMBRE, 3.0f, &SeqNote::Timbre, 1},
        {UiScreenProgStep::TIMBRE, -1.0f, &SeqNote::Timbre, 0},
    };
    for (const Case& c : cases) {
        focusField(c.field);
        turn(c.field, c.d);
        EXPECT_EQ(note(0, 0).*c.member, c.expected) << c.field << " " << c.d;
    }
    EXPECT_TRUE(seq().modified);
}

// The same soft button does a different job in each field, so every group of presses starts by
// focusing its field. Later checks build on the notes that earlier presses left behind.
TEST_F(UiStepPageTest, SoftButtonsOfEachField) {
    put(0, 0, 60, 0.3f, 90);
    put(0, 1, 64, 0.3f, 90);
    put(0, 2, 67, 0.3f, 90);
    auto soft = [this](int i) { raise(ui_->requests_.softButtonPressed_[i]); };
    focusField(UiScreenProgStep::NOTE);
    EXPECT_EQ(page_->softButtonText(2), 560);
    // The lowest note goes up an octave, 60 + 12 = 72, and stays in its slot, so the slots now
    // read 72, 64, 67. The voice lead then puts the pitches in rising order across the slots.
    soft(2);  // inversion: C4 becomes C5
    EXPECT_EQ(note(0, 0).Pitch, 72);
    soft(3);  // voice lead: 64, 67, 72
    EXPECT_EQ(note(0, 0).Pitch, 64);
    EXPECT_EQ(note(0, 2).Pitch, 72);
    // Slot 0 goes up an octave from the voice-led pitch: 64 + 12 = 76.
    soft(1);
    EXPECT_EQ(note(0, 0).Pitch, 76);

    focusField(UiScreenProgStep::GATE);
    // Making a tie also lengthens the 0.3 gate to a full step. Button 0 undoes both, setting the
    // shortest gate, 0.01, and clearing the tie.
    soft(3);  // tie
    EXPECT_TRUE(note(0, 1).IsTie);
    EXPECT_FLOAT_EQ(note(0, 1).GateLength, 1.0f);
    soft(0);
    EXPECT_FLOAT_EQ(note(0, 1).GateLength, 0.01f);
    EXPECT_FALSE(note(0, 1).IsTie);

    focusField(UiScreenProgStep::VEL);
    // The button's lowest velocity is 1, although the knob can go down to 0. In MIDI a note-on
    // with velocity 0 counts as a note-off.
    soft(0);
    EXPECT_EQ(note(0, 0).Velocity, 1);
    soft(2);
    EXPECT_EQ(note(0, 2).Velocity, 127);

    focusField(UiScreenProgStep::TIMBRE);
    EXPECT_TRUE(lv_obj_has_flag(page_->softButton(2), LV_OBJ_FLAG_HIDDEN));
    soft(1);
    EXPECT_EQ(note(0, 1).Timbre, 1);

    focusField(UiScreenProgStep::TIME);
    // Presses add up, reaching 8 after two, while button 1 returns to 0 in a single press.
    soft(2);
    soft(2);
    EXPECT_EQ(note(0, 0).TimeOffset, 8);
    soft(1);
    EXPECT_EQ(note(0, 0).TimeOffset, 0);
}

TEST_F(UiStepPageTest, SlotSelectionEntryAndBackOutLevelByLevel) {
    put(0, 0, 60);
    focusField(UiScreenProgStep::VEL);
    raise(ui_->requests_.enterReleased_);
    EXPECT_TRUE(page_->slotSelectMode_);
    // Entry selects slot 0 alone, and highlighted_ is set on the seven slots that are not
    // selected.
    for (int i = 1; i < 8; ++i) EXPECT_TRUE(page_->velocityWidgets_[i]->highlighted_);
    // SHIFT held: the encoder extends the selection from the anchor.
    panel_->shiftButton.state_ = 1;
    // Focus callbacks run inside lv_group_focus_next, so SHIFT has to be down during both calls
    // and may be released right after them. Two moves from slot 0 give slots 0 to 2, mask 0b111.
    lv_group_focus_next(page_->group());
    lv_group_focus_next(page_->group());
    panel_->shiftButton.state_ = 0;
    EXPECT_EQ(page_->selectedSlots_, 0b111);
    raise(ui_->requests_.enterReleased_);  // waits for a played note
    EXPECT_EQ(sequencer_.settings().stepInputMode.load(), 2);
    EXPECT_EQ(sequencer_.settings().slotMask.load(), 0b111);
    // Each slot flips on its own: slot 0, which held a note, goes off, while the empty slots 1 and
    // 2 come on. Entry mode returns to 0, so a later note is not taken for these slots.
    raise(ui_->requests_.enterReleased_);  // no note came: the slots are toggled instead
    EXPECT_FALSE(note(0, 0).Active);
    EXPECT_TRUE(note(0, 1).Active);
    EXPECT_TRUE(note(0, 2).Active);
    EXPECT_EQ(sequencer_.settings().stepInputMode.load(), 0);

    // The first BACK leaves slot selection and selects all eight slots again (0xff). The second
    // goes from the velocity field to the step field.
    raise(ui_->requests_.backPressed_);
    EXPECT_FALSE(page_->slotSelectMode_);
    EXPECT_EQ(page_->selectedSlots_, 0xff);
    raise(ui_->requests_.backPressed_);
    EXPECT_EQ(page_->editField_, UiScreenProgStep::STEP);
}

// Step entry is armed for as long as the button is held: input mode 1 on press, 0 on release, with
// recordStep naming the target.
TEST_F(UiStepPageTest, StepButtonSelectsAndArmsEntryBeyondTheSequenceOnlyArms) {
    stepButton(5);
    EXPECT_EQ(page_->selectedStep_.load(), 5);
    EXPECT_EQ(sequencer_.settings().stepInputMode.load(), 1);
    EXPECT_EQ(sequencer_.settings().recordStep.load(), 5);
    stepButton(5, false);
    EXPECT_EQ(sequencer_.settings().stepInputMode.load(), 0);

    // Length 7 means eight steps, so button 12 is past the end. The selection stays on 5 while
    // recordStep still takes 12.
    seq().Length = 7;
    stepButton(12);
    EXPECT_EQ(page_->selectedStep_.load(), 5) << "a step behind the sequence is not selected";
    EXPECT_EQ(sequencer_.settings().recordStep.load(), 12);
    stepButton(12, false);
}

TEST_F(UiStepPageTest, ChaseLightMarksThePlayingAndSelectedStepsOnTheShownPage) {
    sequencer_.update(0);  // publishes the play position (step 0)
    page_->selectStep(3);
    // The handler is called directly and the LED modes are read without a pump: 6 marks the
    // playing step and 7 the selected one.
    page_->onSeqChaseLight();
    EXPECT_EQ(panel_->stepButton[0].ledMode_.load(), 6);
    EXPECT_EQ(panel_->stepButton[3].ledMode_.load(), 7);
    // The selected step on page 1: the playing step of page 0 lights nothing there.
    seq().Length = 31;
    // Step 20 is button 20 - 16 = 4 on page 1. Buttons 0 and 3 go back to mode 2, so the marks
    // from the earlier page do not linger.
    page_->selectStep(20);
    page_->onSeqChaseLight();
    EXPECT_EQ(panel_->stepButton[0].ledMode_.load(), 2);
    EXPECT_EQ(panel_->stepButton[3].ledMode_.load(), 2);
    EXPECT_EQ(panel_->stepButton[4].ledMode_.load(), 7);
}

TEST_F(UiStepPageTest, InitClearsByLaneAndInitUsedElsewhereParksThePage) {
    put(2, 0, 60);
    // The same note is put into the coin-toss lane, so both lanes hold something and the test can
    // tell which one was cleared.
    seq().steps[2].coinTossNotes[0] = note(2, 0);
    seq().steps[2].NoteProbabilityA = 0.5f;
    page_->selectStep(2);
    // The lane shown decides what INIT clears, so it is set before the press.
    page_->subPage_ = UiScreenProgStep::COIN_TOSS_LANE;
    raise(ui_->requests_.initPressed_);
    EXPECT_EQ(page_->currentIndex(), ui::ProgStepMode::InitHeldDown);
    raise(ui_->requests_.initReleased_);
    EXPECT_FALSE(seq().steps[2].coinTossNotes[0].Active);
    EXPECT_TRUE(note(2, 0).Active) << "the coin-toss lane's init leaves the main notes";
    EXPECT_FLOAT_EQ(seq().steps[2].NoteProbabilityA, 0.5f);
    EXPECT_EQ(page_->currentIndex(), ui::ProgStepMode::Normal);

    // The handlers are called directly, without a pump. Once INIT has been used elsewhere, its
    // release no longer returns the page to Normal, and COPY and page + are ignored too. Showing
    // the page again resets the mode.
    page_->onInitPress();
    page_->onInitUsedElsewhere();
    page_->onInitRelease();
    EXPECT_EQ(page_->currentIndex(), ui::ProgStepMode::InitingElsewhere);
    page_->onCopyPress();
    page_->onPageIncPress();
    EXPECT_EQ(page_->currentIndex(), ui::ProgStepMode::InitingElsewhere);
    page_->onShow();
    EXPECT_EQ(page_->currentIndex(), ui::ProgStepMode::Normal);
}

// A copy goes through source, destination and confirm. Pressing the selected step's own button as
// the source means one step; pressing another button takes the range from the selected step to it.
TEST_F(UiStepPageTest, CopyOneStepAndARangeStayInsideTheSequence) {
    put(3, 0, 70);
    page_->selectStep(3);
    // COPY, then the selected step's own button: one step.
    raise(ui_->requests_.copyPressed_);
    EXPECT_EQ(panel_->copyButton.ledLevel_.load(), 127);
    stepButton(3);
    EXPECT_EQ(page_->currentIndex(), ui::ProgStepMode::CopySelectingDest);
    EXPECT_EQ(panel_->stepButton[3].ledMode_.load(), 4);
    // The destination button only picks the target. ENTER performs the copy and moves the
    // selection to the destination.
    stepButton(9);
    EXPECT_EQ(page_->currentIndex(), ui::ProgStepMode::CopyWaitingForConfirm);
    raise(ui_->requests_.enterReleased_);
    EXPECT_EQ(note(9, 0).Pitch, 70);
    EXPECT_EQ(page_->selectedStep_.load(), 9);
    EXPECT_EQ(page_->currentIndex(), ui::ProgStepMode::Normal);
    EXPECT_EQ(panel_->copyButton.ledLevel_.load(), 0);

    // A 16-step range of a 16-step sequence: all sixteen steps are copied.
    seq().Length = 63;
    for (int s = 0; s < 16; ++s) put(s, 1, 40 + s);
    page_->selectStep(0);
    raise(ui_->requests_.copyPressed_);
    // Both ends count: 15 - 0 + 1 = 16 steps.
    stepButton(15);
    EXPECT_EQ(page_->copyStepCount_, 16);
    EXPECT_EQ(page_->currentIndex(), ui::ProgStepMode::CopyRangeSelectingDest);
    // While a destination is being chosen, page + turns the page, and button 0 on page 1 means
    // step 16.
    raise(ui_->requests_.pageIncPressed_);
    EXPECT_EQ(page_->stepPage_.load(), 1);
    stepButton(0);  // step 16
    raise(ui_->requests_.enterReleased_);
    for (int s = 0; s < 16; ++s) EXPECT_EQ(note(16 + s, 1).Pitch, 40 + s) << s;

    // Near the end of the record the copy stops at step 63.
    const Sequence guard = seq();
    page_->selectStep(0);
    raise(ui_->requests_.copyPressed_);
    stepButton(15);
    // Page 3 with button 10 gives 3 * 16 + 10 = 58. Steps 58 to 63 take the first six source steps
    // and the other ten are dropped. If the copy wrapped round, source step 6 would land on step 0
    // and turn its pitch 40 into 46.
    page_->stepPage_.store(3);
    stepButton(10);  // step 58
    raise(ui_->requests_.enterReleased_);
    for (int s = 0; s < 6; ++s) EXPECT_EQ(note(58 + s, 1).Pitch, 40 + s) << s;
    EXPECT_EQ(seq().steps[0].notes[1].Pitch, guard.steps[0].notes[1].Pitch);
}

TEST_F(UiStepPageTest, CopyHeldWithPageButtonsAsksForLengthChangesAndReturns) {
    // Opened non-blocking, so a request that was never sent fails the size check below instead of
    // hanging the test.
    const int router = platform::mqOpen(ui::PylonUiMain::UI_TO_ROUTER_QUEUE, O_RDONLY | O_NONBLOCK);
    ASSERT_GE(router, 0);
    // Using page + while COPY is held turns the gesture into a length request to the router.
    // Releasing COPY then ends in Normal, with no copy left pending.
    raise(ui_->requests_.copyPressed_);
    raise(ui_->requests_.pageIncPressed_);
    raise(ui_->requests_.copyReleased_);
    EXPECT_EQ(page_->currentIndex(), ui::ProgStepMode::Normal);
    std::array<char, 3> m{};
    ASSERT_EQ(platform::mqReceive(router, m.data(), m.size(), nullptr), 3);
    // The third byte tells the requests apart: 4 for COPY with page +, and 1 for SHIFT with page -
    // below.
    EXPECT_EQ(m[2], 4);
    // SHIFT with page -: halve, no copy.
    panel_->shiftButton.state_ = 1;
    raise(ui_->requests_.pageDecPressed_);
    panel_->shiftButton.state_ = 0;
    ASSERT_EQ(platform::mqReceive(router, m.data(), m.size(), nullptr), 3);
    EXPECT_EQ(m[2], 1);
    // Without SHIFT page + stays on the last page holding steps.
    raise(ui_->requests_.pageIncPressed_);
    EXPECT_EQ(page_->stepPage_.load(), 0);
    platform::mqClose(router);
}

// Step 0 mixes the cases that draw differently: plain and tied gates, both timbres, offsets
// before, on and after the beat, low and full velocity, and empty slots between the notes.
TEST_F(UiStepPageTest, EachFieldPixelForPixel) {
    put(0, 0, 60, 0.5f, 100);
    put(0, 1, 61, 2.0f, 64);
    note(0, 1).IsTie = true;
    note(0, 1).Timbre = 1;
    note(0, 1).TimeOffset = -8;
    put(0, 3, 72, 0.25f, 127);
    note(0, 3).TimeOffset = 12;
    put(0, 7, 47, 1.0f, 20);
    // Indexed by field number, so the names have to stay in the order of the field constants.
    const char* names[] = {"step_page_step", "step_page_note", "step_page_gate",
                           "step_page_vel",  "step_page_time", "step_page_timbre"};
    for (int field = 0; field < UiScreenProgStep::FIELDS; ++field) {
        focusField(field);
        if (field != UiScreenProgStep::STEP) lv_group_focus_obj(page_->headerCells_[field]);
        pump();

        // Drawing is forced here because both the pixel check and the picture read the
        // framebuffer, not the widgets.
        ui::refreshDisplayNow();
        // The cell left keeps its plain look.
        EXPECT_EQ(platform::framebuffer().pixel(3, 4), field == 0 ? 255 : 0) << names[field];
        EXPECT_TRUE(testsupport::matchesReference(platform::framebuffer(),
                                                  std::string("ui/") + names[field]))
            << names[field];
    }
    // Slot selection in the note field: the unselected slots dimmed.
    focusField(UiScreenProgStep::NOTE);
    raise(ui_->requests_.enterReleased_);
    ui::refreshDisplayNow();
    EXPECT_TRUE(testsupport::matchesReference(platform::framebuffer(), "ui/step_page_slots"));
    // The same in the time field: the edited slot's marker with its framed note and offset.
    raise(ui_->requests_.backPressed_);
    focusField(UiScreenProgStep::TIME);
    raise(ui_->requests_.enterReleased_);
    // Moves from slot 0 to slot 1, the tied note with offset -8, so the picture shows a marker
    // ahead of the beat.
    lv_group_focus_next(page_->group());
    pump();
    ui::refreshDisplayNow();
    EXPECT_TRUE(testsupport::matchesReference(platform::framebuffer(), "ui/step_page_time_slot"));
}

}  // namespace
