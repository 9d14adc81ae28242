// The assign screen over a real engine object: the pending slot's source, destination and
// amount, BI-POLAR, ADD DEST, ADD CNTRL, CANCEL, confirm, and the change handler that ends the
// assignment on an unrelated control; the chord-learn screen's own operations.
#include <gtest/gtest.h>

#include <string>

#include "tests/support/AllocCounter.h"
#include "tests/support/ReferenceImage.h"
#include "tests/ui/UiMainFixture.h"
#include "ui/UiDisplay.h"
#include "ui/UiScreenAssign.h"
#include "ui/UiScreenChordLearn.h"
#include "ui/UiScreenProgPages.h"

namespace {

// Opens an assignment by raising a source request and pumping the UI once, then presses the assign
// screen's soft buttons directly. The slot under assignment is the mod map's quickAssignSlot_, -1
// when none is pending; its source and destination are read back from the panel's controls for
// that slot. Screen changes after a confirm, a cancel or an engine callback are looked for only
// after another pump. The last test puts recording states into the chord-learn screen to check the
// order in which they are left, entered and updated.
class UiAssignScreenTest : public uitest::UiMainWithEngineTest {
  protected:
    void SetUp() override {
        UiMainWithEngineTest::SetUp();
        assign_ = ui_->assignScreen_;
    }
    ModMapPool& modMap() { return engine_->modulation_.modMap_; }
    // The source is set before the request is raised, so the pump that sees the request finds the
    // source in place. One pump opens the screen and claims a slot.
    void offer(int source) {
        ui_->requests_.assignSource_.set(source);
        ui_->requests_.assignRequest_.raise();
        ui_->pumpOnce();
    }
    // Reads -1 once the assignment has ended, so keep the slot number from before a confirm or
    // cancel to look at that slot afterwards.
    int pending(int timbre = 0) { return modMap().slotTable(timbre).quickAssignSlot_.load(); }
    VirtualIncDec& source(int slot) { return panel_->modMapSource[static_cast<std::size_t>(slot)]; }
    VirtualIncDec& dest(int slot) { return panel_->modMapDest[static_cast<std::size_t>(slot)]; }
    std::string text(lv_obj_t* label) { return lv_label_get_text(label); }

    ui::UiScreenAssign* assign_ = nullptr;
};

// Sources 1 and 2 are the two forms of LFO1. Each press of soft button 1 swaps the slot's source
// index, from 1 to 2 and back to 1, and the button shows as pressed while the index is 2.
TEST_F(UiAssignScreenTest, BipolarSwitchesTheSourcesPolarityOnlyForCapableSources) {
    offer(1);  // LFO1 (UNI)
    ASSERT_EQ(ui_->currentScreen(), 56);
    const int slot = pending();
    ASSERT_GE(slot, 0);
    EXPECT_EQ(text(assign_->sourceLabel()), "LFO1 (UNI)");
    EXPECT_EQ(assign_->softButtonText(1), 47);
    EXPECT_FALSE(assign_->softButtonPressed(1));
    assign_->onSoftButton1Press();
    EXPECT_EQ(source(slot).index(0), 2);
    EXPECT_TRUE(assign_->softButtonPressed(1));
    // The index and the pressed state are checked straight after the press; the label text is
    // checked only once a pump has run.
    ui_->pumpOnce();
    EXPECT_EQ(text(assign_->sourceLabel()), "LFO1 (BI)");
    assign_->onSoftButton1Press();
    EXPECT_EQ(source(slot).index(0), 1);
    EXPECT_FALSE(assign_->softButtonPressed(1));

    offer(1);   // dropped
    offer(11);  // KEYBRD
    ASSERT_EQ(ui_->currentScreen(), 56);
    EXPECT_EQ(assign_->softButtonText(1), 38);
    assign_->onSoftButton1Press();
    EXPECT_EQ(source(pending()).index(0), 11) << "no bipolar form";

    // A twin can lie on either side: 3 goes up to 4, while 8 goes down to 7 and 29 to 28. In these
    // pairs the higher number is the bipolar form. A source with no second form, such as 11 or 24,
    // is its own twin and not bipolar, which is why the button leaves it alone.
    struct Twin {
        int source, twin;
        bool bipolar;
    };
    for (const Twin& t : {Twin{3, 4, false}, Twin{8, 7, true}, Twin{16, 17, false},
                          Twin{29, 28, true}, Twin{11, 11, false}, Twin{24, 24, false}}) {
        EXPECT_EQ(ui::UiScreenAssign::polarityTwin(t.source), t.twin) << t.source;
        EXPECT_EQ(ui::UiScreenAssign::isBipolarForm(t.source), t.bipolar) << t.source;
    }
}

TEST_F(UiAssignScreenTest, AmountBarAndDestinationFollowThePendingSlot) {
    offer(3);
    const int slot = pending();
    EXPECT_EQ(assign_->softButtonText(2), 38) << "no destination yet";
    assign_->onSoftButton2Press();
    EXPECT_EQ(pending(), slot) << "ADD DEST does nothing without a destination";

    dest(slot).setIndex(0, 31);
    modMap().slotTable(0).slots_[static_cast<std::size_t>(slot)].depth_ = -0.5f;
    ui_->pumpOnce();
    EXPECT_EQ(text(assign_->destinationLabel()), "VCF1 CUTOFF");
    EXPECT_EQ(assign_->softButtonText(2), 49);
    EXPECT_STREQ(assign_->amountText(), "-50.00%");
    // LVGL works out sizes and positions lazily, so the layout is forced here before the bar's
    // width and x are read.
    lv_obj_update_layout(assign_->screenObject());
    // The bar is anchored at x 128 and full depth would span 128 pixels. A depth of -0.5 is 64
    // wide and starts at 64, so its right edge meets the centre; the 0.25 below is 32 wide and
    // starts at 128 itself.
    EXPECT_EQ(lv_obj_get_width(assign_->amountBar()), 64);
    EXPECT_EQ(lv_obj_get_x(assign_->amountBar()) + 64, 128) << "grows left from the centre";
    ui::refreshDisplayNow();
    EXPECT_TRUE(testsupport::matchesReference(platform::framebuffer(), "ui/assign_minus_half"));

    modMap().slotTable(0).slots_[static_cast<std::size_t>(slot)].depth_ = 0.25f;
    ui_->pumpOnce();
    lv_obj_update_layout(assign_->screenObject());
    EXPECT_EQ(lv_obj_get_x(assign_->amountBar()), 128);
    EXPECT_EQ(lv_obj_get_width(assign_->amountBar()), 32);

    // ADD DEST: the next free slot waits with the same source; the first keeps its settings.
    modMap().slotTable(0).slots_[static_cast<std::size_t>(slot)].destRow_ = 1;  // in use
    // The first slot was given a destRow_ by hand just above. Without that mark it would still
    // count as free and could be picked again as the next slot.
    assign_->onSoftButton2Press();
    const int next = pending();
    ASSERT_GE(next, 0);
    EXPECT_NE(next, slot);
    EXPECT_EQ(source(next).index(0), 3);
}

// Both ways end with no slot pending. The difference is in the slot itself: confirm leaves source
// 1 in it, cancel sets its source back to 0.
TEST_F(UiAssignScreenTest, ConfirmKeepsTheSlotCancelEmptiesIt) {
    offer(1);
    int slot = pending();
    dest(slot).setIndex(0, 31);
    assign_->onEnterRelease();
    EXPECT_EQ(pending(), -1);
    EXPECT_EQ(source(slot).index(0), 1) << "confirmed slots keep their settings";
    EXPECT_EQ(panel_->lfo1AssignButton.ledLevel_, 0);
    ui_->pumpOnce();
    EXPECT_EQ(ui_->currentScreen(), 26);

    // Marks the confirmed slot as in use, so that the offer of source 3 does not claim it again
    // and the cancel empties another one.
    modMap().slotTable(0).slots_[static_cast<std::size_t>(slot)].destRow_ = 1;
    offer(3);
    slot = pending();
    assign_->onSoftButton3Press();  // CANCEL
    EXPECT_EQ(pending(), -1);
    EXPECT_EQ(source(slot).index(0), 0);
    ui_->pumpOnce();
    EXPECT_EQ(ui_->currentScreen(), 26);
}

TEST_F(UiAssignScreenTest, OnlyAnUnrelatedControlEndsTheAssignment) {
    offer(1);
    const int slot = pending();
    // The hidden row selectors: the engine reports them when the slot takes its destination.
    BaseElement* exempt[] = {*panel_->softButtons_.begin(),    *panel_->assignButtons_.begin(),
                             *panel_->modMapElements_.begin(), &panel_->enterButton,
                             &panel_->modMapSourceRow[slot],   &panel_->modMapControllerRow[15]};
    // Each of these controls must leave the same slot pending. The pump after the loop then shows
    // that none of them left a screen change waiting.
    for (BaseElement* e : exempt) {
        engine_->callbacks_.anyButtonCallback_(e);  // as the engine's parameter pass calls it
        EXPECT_EQ(pending(), slot);
    }
    ui_->pumpOnce();
    EXPECT_EQ(ui_->currentScreen(), 56);
    {
        // In the engine thread: no allocation, no graphics; the pump goes back later.
        testsupport::AllocCounter allocations;
        // The callback ends the assignment at once but leaves the screen for the pump: right after
        // it the slot is empty and nothing is pending, yet screen 56 is still current, and the
        // pump brings 26. The counter lives in its own scope, so it counts this call alone.
        engine_->callbacks_.anyButtonCallback_(&panel_->progBankButton);
        EXPECT_EQ(allocations.count(), 0u);
    }
    EXPECT_EQ(ui_->currentScreen(), 56);
    EXPECT_EQ(pending(), -1);
    EXPECT_EQ(source(slot).index(0), 0);
    ui_->pumpOnce();
    EXPECT_EQ(ui_->currentScreen(), 26);
}

TEST_F(UiAssignScreenTest, AddControllerHandsTheSlotToTheModMapPage) {
    offer(1);
    const int slot = pending();
    // The handover sets a request on the mod-map page and puts the mod-map button and the slot's
    // own step button into state 1, so that page can open on this slot.
    assign_->onSoftButton0Press();
    EXPECT_EQ(ui_->modMapPage_->controllerAssignRequest_.load(), 1);
    EXPECT_EQ(panel_->progModMapButton.state_, 1);
    EXPECT_EQ(panel_->stepButton[static_cast<std::size_t>(slot)].state_, 1);
    // Leaving for the mod-map page keeps the slot.
    ui_->showScreen(27);
    EXPECT_EQ(source(slot).index(0), 1);
}

TEST_F(UiAssignScreenTest, ChordLearnRestartsAtStagingNotesAndRecordsKeyEvents) {
    // Writes each call with its tag into one shared string, so a single comparison checks which
    // state was called as well as the order.
    struct Recorder : ui::UiStateChordLearnBase {
        Recorder(ui::UiScreenChordLearn* s, std::string* log, char tag)
            : UiStateChordLearnBase(s), log_(log), tag_(tag) {}
        void enter() override { *log_ += std::string("enter") + tag_ + " "; }
        void exit() override { *log_ += std::string("exit") + tag_ + " "; }
        void onEnterPress() override { *log_ += std::string("push") + tag_ + " "; }
        void update() override { *log_ += std::string("update") + tag_ + " "; }
        std::string* log_;
        char tag_;
    };
    auto* chord = static_cast<ui::UiScreenChordLearn*>(ui_->screen(68));
    std::string log;
    chord->setState(ui::ChordLearnState::StageNotes, std::make_unique<Recorder>(chord, &log, '0'));
    auto assignKey = std::make_unique<Recorder>(chord, &log, '1');
    const auto before = panel_->chordLearnButton.ledMode_.load();
    // The LED mode is changed through the state, not on the panel, so that the state can put the
    // old mode back when it is left. Adding 2 only makes the new mode differ from the old.
    assignKey->setLedMode(panel_->chordLearnButton, before + 2);
    chord->setState(ui::ChordLearnState::AssignKey, std::move(assignKey));
    // Brings the screen into AssignKey first. The log and the changed flag are cleared after this,
    // so what they hold later comes from showing the screen.
    chord->changeState(ui::ChordLearnState::AssignKey);
    log.clear();
    panel_->chordFlag2.clearChanged();

    // The state left over from before must be exited, which restores its LEDs, before StageNotes
    // is entered.
    ui_->showScreen(68);
    EXPECT_EQ(log, "exit1 enter0 ");
    EXPECT_EQ(chord->currentIndex(), ui::ChordLearnState::StageNotes);
    EXPECT_EQ(panel_->chordLearnButton.ledMode_.load(), before) << "AssignKey's LEDs restored";
    EXPECT_TRUE(panel_->chordFlag2.isChanged()) << "the engine empties the staged keys";
    log.clear();
    chord->onEncoderPress();
    ui_->pumpOnce();
    EXPECT_EQ(log, "push0 update0 ");

    testsupport::AllocCounter allocations;
    // A key going down leaves keyReleased_ at 0; the release sets it to 1. The count is read
    // before the accepted-key call, so it covers these two callbacks only.
    engine_->callbacks_.chordKeyPressCallback_(true);
    EXPECT_EQ(chord->keyReleased_.load(), 0);
    engine_->callbacks_.chordKeyPressCallback_(false);
    EXPECT_EQ(allocations.count(), 0u);
    EXPECT_EQ(chord->keyReleased_.load(), 1);
    ui_->onChordKeyAccepted();
    EXPECT_EQ(chord->keyAccepted_.load(), 1);
}

}  // namespace
