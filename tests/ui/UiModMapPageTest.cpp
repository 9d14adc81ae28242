// The modulation-map page over a real engine object (not started): the field texts and looks,
// solo, mute and the function destination, the slot lights, copy, init of a slot and of the
// whole map, and the quick assignment of a source, a controller and a destination.
#include <gtest/gtest.h>

#include <string>

#include "engine/ModMapRows.h"
#include "platform/Framebuffer.h"
#include "tests/support/ReferenceImage.h"
#include "tests/ui/UiMainFixture.h"
#include "ui/UiDisplay.h"
#include "ui/UiScreenConfirmInitModMap.h"
#include "ui/UiScreenProgModMap.h"

namespace {

using Mode = ui::ProgModMapMode;
using Page = ui::UiScreenProgModMap;

// Opens the modulation-map page and drives it in two ways: by calling its button handlers
// directly, and by setting panel elements as a knob or a stored patch would. Handlers write to the
// panel elements at once, so tests read indices and toggle states right after a press. Field texts
// come from the engine's report and the drawing cycle, so a test calls pump() before it reads a
// label. Slots and timbres are zero-based here: slot 9 is shown as "10", and timbre 0 is A.
class UiModMapPageTest : public uitest::UiMainWithEngineTest {
  protected:
    // The base SetUp must run first: it builds ui_ and calls init(), and only then is modMapPage_
    // fetched. The closing pump draws the freshly shown page, so a test starts with valid texts.
    void SetUp() override {
        UiMainWithEngineTest::SetUp();
        page_ = ui_->modMapPage_;
        ui_->homePage()->showModMapPage();
        pump();
    }
    // The engine's parameter pass takes the changed elements and reports them to the page,
    // then a pump cycle draws.
    void pump() {
        // The order matters: drawing first would show the texts from before the change, one cycle
        // late.
        engine_->applyChangedParameters();
        ui_->pumpOnce();
    }
    // Copies the text, because LVGL returns a pointer into the label's own buffer, which the next
    // pump may rewrite. Names broken over two lines contain a newline.
    std::string text(Page::Field f) { return lv_label_get_text(page_->valueLabel(f)); }
    VirtualIncDec& source(int s) { return panel_->modMapSource[static_cast<std::size_t>(s)]; }
    VirtualIncDec& controller(int s) {
        return panel_->modMapController[static_cast<std::size_t>(s)];
    }
    VirtualIncDec& function(int s) { return panel_->modMapFunction[static_cast<std::size_t>(s)]; }
    VirtualIncDec& functionDest(int s) {
        return panel_->modMapFunctionDest[static_cast<std::size_t>(s)];
    }
    VirtualIncDec& dest(int s) { return panel_->modMapDest[static_cast<std::size_t>(s)]; }
    VirtualCoarseFineKnob& depth(int s) {
        return panel_->modMapFunctionDepth[static_cast<std::size_t>(s)];
    }
    VirtualToggle& solo(int s) { return panel_->modMapSolo[static_cast<std::size_t>(s)]; }
    VirtualToggle& mute(int s) { return panel_->modMapMute[static_cast<std::size_t>(s)]; }
    // A program/step button as the pump hands it to the mode page.
    void pressStep(int i) {
        ui_->requests_.progStepPressIndex_.set(i);
        page_->onProgStepPress();
    }
    // Fills one slot for one timbre and leaves the other timbre alone. setTimbreValue takes the
    // normalised value, so the depth of 0.5 goes through toNormal first; the page then shows it as
    // "50.00".
    void route(int slot, int timbre, int src, int destination) {
        source(slot).setIndex(timbre, src);
        dest(slot).setIndex(timbre, destination);
        depth(slot).setTimbreValue(timbre, depth(slot).toNormal(0.5f));
    }
    // Step button i belongs to slot i, so the same index serves the slot accessors and the lights.
    int ledLevel(int i) { return panel_->stepButton[static_cast<std::size_t>(i)].ledLevel_.load(); }
    int ledMode(int i) { return panel_->stepButton[static_cast<std::size_t>(i)].ledMode_.load(); }
    bool pressed(int button) { return page_->softButtonPressed(button); }

    // Borrowed from ui_, which the base TearDown destroys, so it is good only while a test runs.
    Page* page_ = nullptr;
};

TEST_F(UiModMapPageTest, FieldsShowTheSlotOfTheShownTimbre) {
    // A fatal check, since the field checks below mean nothing if another screen is in front.
    ASSERT_EQ(ui_->currentScreen(), 27);
    EXPECT_EQ(ui_->currentMode(), 2);
    EXPECT_EQ(text(Page::SOURCE), "NONE");
    EXPECT_EQ(text(Page::DEPTH), "0.00");

    route(9, 0, 1, 31);  // LFO1 (UNI) to VCF1 CUTOFF
    controller(9).setIndex(0, 14);
    function(9).setIndex(0, 1);  // SLEW
    functionDest(9).setIndex(0, 1);
    pressStep(9);
    pump();
    EXPECT_STREQ(lv_label_get_text(page_->slotLabel()), "10");
    // LVGL works out positions lazily. Without this call lv_obj_get_y could return the position
    // from before the label text changed.
    lv_obj_update_layout(page_->screenObject());
    EXPECT_EQ(lv_obj_get_y(page_->slotLabel()), 15) << "two digits stand one above the other";
    EXPECT_EQ(text(Page::SOURCE), "LFO1\n(UNI)");
    EXPECT_EQ(text(Page::CONTROLLER), "VEL");
    EXPECT_EQ(text(Page::FUNCTION), "SLEW");
    EXPECT_EQ(text(Page::DESTINATION), "VCF1\nCUTOFF");
    EXPECT_EQ(text(Page::DEPTH), "50.00");
    EXPECT_STREQ(lv_label_get_text(page_->functionDestLabel()), "SOURCE");
    EXPECT_EQ(engine_->encoderTarget_.load(), &source(9)) << "focus stays on the source field";
    ui::refreshDisplayNow();
    EXPECT_TRUE(testsupport::matchesReference(platform::framebuffer(), "ui/mod_map_page"));

    // Timbre B shows its own slot.
    panel_->displayTimbre_ = 1;
    // Writing displayTimbre_ alone does not tell the page anything; this call does. Slot 9 was
    // filled for A only, so B's source must read "NONE".
    page_->onTimbreChangeFinished();
    pump();
    EXPECT_EQ(text(Page::SOURCE), "NONE");
    EXPECT_STREQ(lv_label_get_text(page_->timbreLabel()), "B");
    pressStep(8);
    pump();
    EXPECT_STREQ(lv_label_get_text(page_->slotLabel()), "9");
    lv_obj_update_layout(page_->screenObject());
    // One digit sits at 21, six pixels lower than the taller two-digit stack at 15.
    EXPECT_EQ(lv_obj_get_y(page_->slotLabel()), 21);
}

TEST_F(UiModMapPageTest, DestinationTextsFollowTheirFourBlocks) {
    struct Case {
        int value;
        const char* text;
    };
    // Several values sit side by side where the naming changes: 8 is "KEYBRD" and 9 is "OSC
    // 1\nFREQ", 22 is "M OSC\nVCAAMT" and 23 is "DETUNE", 48 is "VCA\nPANSPR" and 49 is "CV OUT
    // 1". An offset wrong by one in a block would show up here.
    for (const Case& c : {Case{1, "LFO 1\nRATE"}, Case{8, "KEYBRD"}, Case{9, "OSC 1\nFREQ"},
                          Case{22, "M OSC\nVCAAMT"}, Case{23, "DETUNE"}, Case{24, "GLIDE"},
                          Case{48, "VCA\nPANSPR"}, Case{49, "CV OUT 1"}, Case{73, "DELAY\nSEND"}}) {
        dest(0).setIndex(0, c.value);
        pump();
        EXPECT_EQ(text(Page::DESTINATION), c.text) << c.value;
    }
}

TEST_F(UiModMapPageTest, TimbreLetterAndKnobTextsAndTheParameterField) {
    struct Letter {
        int source, destination;
        const char* letter;
    };
    // "G" needs both ends to be global. Source 20 into destination 73 gives it, but source 1 into
    // 73, or source 20 into 31, keeps the timbre's own letter.
    for (const Letter& c : {Letter{20, 73, "G"}, Letter{1, 73, "A"}, Letter{20, 31, "A"}}) {
        source(0).setIndex(0, c.source);
        dest(0).setIndex(0, c.destination);
        pump();
        EXPECT_STREQ(lv_label_get_text(page_->timbreLabel()), c.letter)
            << c.source << " " << c.destination;
    }

    // A tiny negative amount reads as none; the function parameter keeps its sign.
    auto& amount = panel_->modMapControllerAmount[0];
    auto& parameter = panel_->modMapFunctionParameter[0];
    // At two decimals -0.00001 would print as "-0.00". The controller amount and the depth must
    // drop that sign, while the function parameter is expected to keep it.
    amount.setTimbreValue(0, amount.toNormal(-0.00001f));
    parameter.setTimbreValue(0, parameter.toNormal(-0.00001f));
    depth(0).setTimbreValue(0, depth(0).toNormal(-0.00001f));
    function(0).setIndex(0, 1);
    pump();
    EXPECT_EQ(text(Page::CONTROLLER_AMOUNT), "0.00");
    EXPECT_EQ(text(Page::DEPTH), "0.00");
    EXPECT_EQ(text(Page::FUNCTION_PARAMETER), "-0.00");

    // Without a parameter the field hides and the encoder walks past it.
    for (int f : {0, 14, 18}) {
        // The loop ends on 18, so the parameter field is still hidden when the focus walk below
        // starts.
        function(0).setIndex(0, f);
        pump();
        EXPECT_TRUE(
            lv_obj_has_flag(page_->valueLabel(Page::FUNCTION_PARAMETER), LV_OBJ_FLAG_HIDDEN));
    }
    // LVGL's group skips hidden objects when it moves the focus, so one step from FUNCTION lands
    // on CONTROLLER. The encoder target must move with it, or the data knob would go on editing
    // the function.
    lv_group_focus_obj(page_->valueLabel(Page::FUNCTION));
    lv_group_focus_next(page_->group());
    EXPECT_EQ(lv_group_get_focused(page_->group()), page_->valueLabel(Page::CONTROLLER));
    EXPECT_EQ(engine_->encoderTarget_.load(), &controller(0));
    function(0).setIndex(0, 1);
    pump();
    EXPECT_FALSE(lv_obj_has_flag(page_->valueLabel(Page::FUNCTION_PARAMETER), LV_OBJ_FLAG_HIDDEN));
}

TEST_F(UiModMapPageTest, FunctionDestinationSteps) {
    // Read before any press, so the last check compares with B's real starting value and not with
    // an assumed one.
    const int otherTimbre = functionDest(0).index(1);
    functionDest(0).setIndex(0, 4);  // as a stored patch may have it
    pump();
    EXPECT_STREQ(lv_label_get_text(page_->functionDestLabel()), "BOTH");
    // Stepping runs through 0 to 3 and wraps. The stored value 4 goes to 0 like 3 does, and no
    // press leads back to 4.
    const int expected[] = {0, 1, 2, 3, 0};
    for (int next : expected) {
        page_->onSoftButton1Press();
        EXPECT_EQ(functionDest(0).index(0), next);
    }
    // The last press left the index at 0, so a step that was wrongly allowed would show as 1.
    function(0).setIndex(0, 14);  // MAX: no parameter, no step
    page_->onSoftButton1Press();
    EXPECT_EQ(functionDest(0).index(0), 0);
    EXPECT_EQ(functionDest(0).index(1), otherTimbre) << "timbre B untouched";
}

TEST_F(UiModMapPageTest, SoloAndMute) {
    // Slot 3 is soloed first so that soloing slot 5 has something to replace. The toggles are read
    // without a pump because the handler writes them itself.
    pressStep(3);
    page_->onSoftButton0Press();
    pressStep(5);
    page_->onSoftButton0Press();
    EXPECT_EQ(solo(3).state(0), 0) << "a plain SOLO makes the slot the only soloed one";
    EXPECT_EQ(solo(5).state(0), 1);
    // The pressed look of the soft buttons is checked after a pump, so that it reflects the
    // toggles just changed.
    pump();
    EXPECT_TRUE(pressed(0));
    page_->onSoftButton0Press();
    EXPECT_EQ(solo(5).state(0), 0) << "and a second one clears every solo";

    pressStep(3);
    page_->onSoftButton0Press();
    pressStep(5);
    // The handler looks at the SHIFT state at the moment of the press, so the test sets it on the
    // panel directly. It stays set for two presses, the first adding slot 5 and the second
    // removing it.
    panel_->shiftButton.state_ = 1;
    page_->onSoftButton0Press();
    EXPECT_EQ(solo(3).state(0), 1) << "with SHIFT the slot is added";
    EXPECT_EQ(solo(5).state(0), 1);
    page_->onSoftButton0Press();
    EXPECT_EQ(solo(3).state(0), 1);
    EXPECT_EQ(solo(5).state(0), 0) << "and removed alone";
    panel_->shiftButton.state_ = 0;

    // Solo and mute exclude each other within a slot. The three presses take slot 5 from muted to
    // soloed and back to muted, and each one must clear the opposite toggle.
    page_->onSoftButton3Press();  // MUTE slot 5
    EXPECT_EQ(mute(5).state(0), 1);
    page_->onSoftButton0Press();
    EXPECT_EQ(solo(5).state(0), 1);
    EXPECT_EQ(mute(5).state(0), 0) << "soloing unmutes";
    page_->onSoftButton3Press();
    EXPECT_EQ(mute(5).state(0), 1);
    EXPECT_EQ(solo(5).state(0), 0) << "muting un-solos";
    pump();
    EXPECT_TRUE(pressed(3));
    EXPECT_FALSE(pressed(0));
    // The sum is 0 only when both of B's toggles are off.
    EXPECT_EQ(solo(5).state(1) + mute(5).state(1), 0) << "timbre B untouched";
}

TEST_F(UiModMapPageTest, LinkedSoloFirstMakesTheOtherTimbresSlotEqual) {
    // The two timbres start with different routes in slot 1, so a copy from A to B is visible: B's
    // source goes from 3 to 1 and its destination from 9 to 31.
    route(1, 0, 1, 31);
    route(1, 1, 3, 9);
    panel_->linkedEdit_ = true;
    pressStep(1);
    // With linked edit on, the shown timbre's slot is copied across before the solo is set.
    // Otherwise both timbres would be soloed on different routes.
    page_->onSoftButton0Press();
    EXPECT_EQ(source(1).index(1), 1);
    EXPECT_EQ(dest(1).index(1), 31);
    EXPECT_EQ(solo(1).state(0), 1);
    EXPECT_EQ(solo(1).state(1), 1);
}

TEST_F(UiModMapPageTest, SlotLightsAndSlotSelection) {
    route(2, 0, 1, 31);
    route(7, 1, 1, 31);  // in use for B only
    pressStep(4);
    // Three levels are told apart: 127 for the selected slot, 60 for a slot in use by the shown
    // timbre, and 0 for the rest. Slot 7 is filled for B only, so it stays dark while A is shown.
    EXPECT_EQ(ledLevel(4), 127);
    EXPECT_EQ(ledLevel(2), 60);
    EXPECT_EQ(ledLevel(7), 0);
    EXPECT_EQ(ledMode(0), 2);
    EXPECT_EQ(page_->currentSlot_.load(), 4);

    // A MORE page in front: the page comes back first.
    ui_->showScreen(3);
    // One press does both jobs: it brings the modulation map back in front and selects slot 2.
    pressStep(2);
    EXPECT_EQ(ui_->currentScreen(), 27);
    EXPECT_EQ(page_->currentSlot_.load(), 2);
    EXPECT_EQ(engine_->encoderTarget_.load(), &source(2)) << "the data knob follows the slot";
    // In the normal state there is nothing to cancel, so BACK leaves the page showing.
    page_->onBack();
    EXPECT_EQ(ui_->currentScreen(), 27);
    EXPECT_EQ(page_->currentIndex(), Mode::Normal);
}

TEST_F(UiModMapPageTest, CopyOneSlotOntoAnother) {
    route(4, 0, 1, 31);
    pressStep(4);
    const int modeBefore = ledMode(9);
    // COPY takes the current slot as the source. The page then waits for a destination slot, and
    // after one is pressed it waits for ENTER to confirm.
    page_->onCopyPress();
    EXPECT_EQ(page_->currentIndex(), Mode::CopySelectingDest);
    EXPECT_EQ(panel_->copyButton.ledLevel_.load(), 127);
    EXPECT_EQ(ledMode(4), 4) << "the source slot blinks";
    page_->onEnterRelease();
    EXPECT_EQ(page_->currentIndex(), Mode::CopySelectingDest) << "ENTER waits for a slot";
    // A second slot press replaces the first choice. Slot 5 returns to light mode 2, slot 9 blinks
    // in mode 4, and the confirmation writes to slot 9 alone.
    pressStep(5);
    pressStep(9);
    EXPECT_EQ(page_->currentIndex(), Mode::CopyWaitingForConfirm);
    EXPECT_EQ(ledMode(9), 4);
    EXPECT_EQ(ledMode(5), 2);
    page_->onEnterRelease();
    EXPECT_EQ(source(9).index(0), 1);
    EXPECT_EQ(dest(9).index(0), 31);
    EXPECT_EQ(dest(5).index(0), 0) << "only the last chosen slot";
    // After the copy the page moves to the destination, so further edits go to the new slot.
    EXPECT_EQ(page_->currentSlot_.load(), 9);
    EXPECT_EQ(page_->currentIndex(), Mode::Normal);
    EXPECT_EQ(panel_->copyButton.ledLevel_.load(), 0);
    EXPECT_EQ(ledMode(9), 2);
    (void)modeBefore;

    // Linked: the shown timbre's slot goes to both timbres.
    panel_->linkedEdit_ = true;
    // B's slot 6 gets a route of its own, so finding source 1 there afterwards proves that it was
    // overwritten.
    route(6, 1, 3, 9);
    pressStep(4);
    page_->onCopyPress();
    pressStep(6);
    page_->onEnterRelease();
    EXPECT_EQ(source(6).index(1), 1);
    EXPECT_EQ(source(4).index(1), 1) << "the source slot was made equal first";
}

TEST_F(UiModMapPageTest, InitOfASlotKeepsSoloAndMuteAndWholeMapIsConfirmed) {
    route(3, 0, 1, 31);
    pressStep(3);
    page_->onSoftButton0Press();  // soloed
    // The press only arms the init and the release carries it out. That leaves time for another
    // button to turn the gesture into something else, as the two cases below do.
    page_->onInitPress();
    EXPECT_EQ(page_->currentIndex(), Mode::InitHeldDown);
    page_->onInitRelease();
    EXPECT_EQ(source(3).index(0), 0);
    // An emptied slot does not hold zeros throughout: its function destination goes to 1, which
    // the page shows as "SOURCE".
    EXPECT_EQ(functionDest(3).index(0), 1);
    EXPECT_EQ(solo(3).state(0), 1);
    EXPECT_EQ(page_->currentIndex(), Mode::Normal);

    // INIT used with another button: the release only ends it.
    route(3, 0, 1, 31);
    page_->onInitPress();
    // This cancels the armed init, so the release that follows must leave the refilled route
    // alone.
    page_->onInitUsedElsewhere();
    page_->onInitRelease();
    EXPECT_EQ(source(3).index(0), 1);

    // Hold INIT, press the page's button, release: the confirmation.
    page_->onInitPress();
    // While INIT is held, the page's own button asks for the whole map instead of showing the page
    // again. Nothing is reset yet: the release opens the confirmation and returns the page to its
    // normal state.
    page_->showModMapPage();
    EXPECT_EQ(page_->currentIndex(), Mode::InitingEntireModMap);
    page_->onInitRelease();
    EXPECT_EQ(ui_->currentScreen(), 42);
    EXPECT_EQ(page_->currentIndex(), Mode::Normal);
    ui::refreshDisplayNow();
    EXPECT_TRUE(testsupport::matchesReference(platform::framebuffer(), "ui/confirm_init_mod_map"));
}

TEST_F(UiModMapPageTest, InitConfirmationResetsTheEditedTimbresOnly) {
    auto* confirm = static_cast<ui::UiScreenConfirmInitModMap*>(ui_->screen(42));
    using Press = void (ui::UiScreenConfirmInitModMap::*)();
    // Press{...} gives both entries one type. A handler inherited from a base class has a member
    // pointer of that base's type, and the loop's list needs all its items to match.
    for (Press press : {Press{&ui::UiScreenConfirmInitModMap::onSoftButton3Press},
                        Press{&ui::UiScreenConfirmInitModMap::onBack}}) {
        route(0, 0, 1, 31);
        ui_->showScreen(42);
        (confirm->*press)();
        EXPECT_EQ(ui_->currentScreen(), 27);
        EXPECT_EQ(source(0).index(0), 1) << "nothing reset";
    }
    // Selects a slot other than 0, so the check after the loop can tell that a reset does not move
    // the selection.
    pressStep(6);
    for (Press press : {&ui::UiScreenConfirmInitModMap::onSoftButton0Press,
                        &ui::UiScreenConfirmInitModMap::onEnterPress,
                        &ui::UiScreenConfirmInitModMap::onEncoderPress}) {
        // Both routes are written again in each round, since the round before emptied B's slot 15.
        // B is the shown timbre here, so only its map may be reset.
        route(0, 0, 1, 31);
        route(15, 1, 3, 9);
        solo(15).setTimbreState(1, 1);
        panel_->displayTimbre_ = 1;
        ui_->showScreen(42);
        (confirm->*press)();
        EXPECT_EQ(ui_->currentScreen(), 27);
        EXPECT_EQ(source(15).index(1), 0);
        EXPECT_EQ(solo(15).state(1), 1) << "solo stays";
        EXPECT_EQ(source(0).index(0), 1) << "timbre A stays";
        panel_->displayTimbre_ = 0;
    }
    EXPECT_EQ(page_->currentSlot_.load(), 6);
    // With linked edit on, showing one timbre no longer limits the reset. Slot 0 of A still holds
    // source 1 from the last round, so finding 0 there shows that this confirmation did it.
    panel_->linkedEdit_ = true;
    ui_->showScreen(42);
    confirm->onSoftButton0Press();
    EXPECT_EQ(source(0).index(0), 0);
    EXPECT_TRUE(panel_->isModMapSlotEmpty(2, 15));
}

TEST_F(UiModMapPageTest, QuickAssignOfASourceTakesTheGlobalFormUnderAGlobalDestination) {
    panel_->linkedEdit_ = true;
    // Different destinations in the same slot let one offered source be resolved separately for
    // each timbre. Source 1 becomes 20 for A, whose destination is global, and stays 1 for B.
    dest(0).setIndex(0, 73);  // DELAY SEND for A
    dest(0).setIndex(1, 31);  // VCF1 CUTOFF for B
    lv_group_focus_obj(page_->valueLabel(Page::SOURCE));
    page_->onEnterRelease();
    ASSERT_EQ(page_->currentIndex(), Mode::QuickAssignSource);
    // The value is stored before the request is raised, so the pump that sees the request finds
    // the right source.
    ui_->requests_.assignSource_.set(1);  // LFO1 (UNI) offered
    ui_->requests_.assignRequest_.raise();
    pump();
    EXPECT_EQ(source(0).index(0), 20) << "G LFO1 (UNI)";
    EXPECT_EQ(source(0).index(1), 1);
    EXPECT_EQ(ui_->currentScreen(), 27);
    // A global destination cannot take a source that has no global form, so A's source falls back
    // to 0, none.
    page_->assignSource(false, 5);  // PITCH LFO has no global form
    EXPECT_EQ(source(0).index(0), 0);

    // The field's highlight toggles every fifth cycle.
    std::string phases;
    // Twenty cycles hold a whole period of ten wherever the blink happens to start: the first rise
    // comes within ten cycles and ten more remain after it.
    for (int i = 0; i < 20; ++i) {
        pump();
        phases += page_->blinkPhase_ ? '1' : '0';
    }
    // Starts at the first change from 0 to 1, so the check does not depend on the phase the loop
    // began in.
    const std::string period = phases.substr(phases.find("01") + 1, 10);
    EXPECT_EQ(period, "1111100000") << phases;

    // The page's own button ends it and shows the page afresh.
    page_->showModMapPage();
    EXPECT_EQ(page_->currentIndex(), Mode::Normal);

    // The controller field likewise.
    lv_group_focus_obj(page_->valueLabel(Page::CONTROLLER));
    // Releasing the encoder starts the quick assignment just as ENTER did for the source field.
    page_->onEncoderRelease();
    ASSERT_EQ(page_->currentIndex(), Mode::QuickAssignController);
    // Offers the source straight to the current state, without the request and pump used above.
    page_->currentState()->onSourceOffered(14);
    EXPECT_EQ(controller(0).index(0), 14);
    lv_group_focus_next(page_->group());  // turning away ends it
    EXPECT_EQ(page_->currentIndex(), Mode::Normal);
}

TEST_F(UiModMapPageTest, QuickAssignOfADestinationHoldsTheKnobsAndGivesItBack) {
    lv_group_focus_obj(page_->valueLabel(Page::DESTINATION));
    page_->onEnterRelease();
    ASSERT_EQ(page_->currentIndex(), Mode::QuickAssignDestination);
    EXPECT_EQ(engine_->quickAssignDestinationMode_.load(), 1) << "knobs only offer themselves";
    BaseElement* knob = nullptr;
    int code = 0;
    for (const auto& [element, d] : panel_->quickAssignDestinations_) {
        // Takes the first panel element with a code from 1 to 33. Which one that is depends on the
        // map's order, so the test compares with the code it found and not with a fixed number.
        if (d > 0 && d < 34) {
            knob = element;
            code = d;
            break;
        }
    }
    ASSERT_NE(knob, nullptr);
    // Stands in for the panel reporting a moved knob. In this state the report assigns the knob's
    // code as the destination.
    panel_->changedElementCallback_(knob);
    EXPECT_EQ(dest(0).index(0), code);
    page_->onEnterRelease();
    EXPECT_EQ(page_->currentIndex(), Mode::Normal);
    EXPECT_EQ(engine_->quickAssignDestinationMode_.load(), 0);

    // Leaving the page in the state ends it too.
    page_->onEnterRelease();
    ASSERT_EQ(page_->currentIndex(), Mode::QuickAssignDestination);
    // Leaving must clear the engine's mode as well. If it stayed at 1, the knobs would still only
    // offer themselves on the other pages.
    ui_->homePage()->showPatchPage();
    EXPECT_EQ(engine_->quickAssignDestinationMode_.load(), 0);
}

TEST_F(UiModMapPageTest, GModEditFollowsTheGlobalPages) {
    page_->onSoftButton2Press();
    // The flag belongs to the UI object, not to this page, so the More pages see the same switch.
    EXPECT_TRUE(ui_->globalMorePages_);
    EXPECT_TRUE(pressed(2));
    page_->onSoftButton2Press();
    EXPECT_FALSE(ui_->globalMorePages_);
    EXPECT_FALSE(pressed(2));
}

}  // namespace
