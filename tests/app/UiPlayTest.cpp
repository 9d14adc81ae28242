// The user interface played as a player would, on the running instrument (stepped board, every
// thread running): a pot opens the value pop-up and it closes after its time, a division pot
// shows the divider's division, a MORE button opens its page, the encoder moves the focus and
// the data knob edits the focused row's element, an ASSIGN button and a knob (per-timbre or
// global) make a quick assignment for the edited timbres that ENTER keeps and CANCEL drops, and
// the clock page names the clock source the MIDI router detected.
#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <string>

#include "engine/ModMapRows.h"
#include "midi/ClockDivider.h"
#include "midi/MidiRouter.h"
#include "tests/app/UiPlayerFixture.h"
#include "tests/support/FullLibrary.h"
#include "ui/UiScreenAssign.h"
#include "ui/UiScreenMorePages.h"
#include "ui/UiScreenValue.h"
#include "ui/UiValueTexts.h"

namespace {

constexpr int OSC1_LEVEL_POT = 26;
constexpr int LFO2_MORE_SWITCH = 5;
constexpr int ENDLESS_WIPER_1 = 38;
constexpr int ENDLESS_WIPER_2 = 39;
constexpr int ARP_CLOCK_DIV_POT = 32;
constexpr int FILTER1_CUTOFF_POT = 34;
constexpr int LFO1_ASSIGN_SWITCH = 4;
constexpr int SOFT3_SWITCH = 92;
constexpr int CLOCK_MORE_SWITCH = 44;
constexpr int ENTER_SWITCH = 101;
constexpr int HOME_SCREEN = 26;
constexpr int VALUE_SCREEN = 1;
constexpr int ASSIGN_SCREEN = 56;
constexpr int CLOCK_PAGE = 9;
constexpr int VCF1_CUTOFF_DESTINATION = 31;
constexpr int TIMBRE_A_EDIT_SWITCH = 121;
constexpr int TIMBRE_B_EDIT_SWITCH = 122;

// The initial patch every empty library slot copies, with an empty modulation map as the
// instrument ships it (a panel built afresh has every amount at its lowest, so every slot
// would count as used).
void writeInitialPatchWithEmptyModMap() {
    testsupport::writeInitialPatch([](PanelState& p) {
        for (int slot = 0; slot < MOD_MAP_SLOTS; ++slot) p.initModMapSlot(TIMBRE_BOTH, slot);
    });
}

class UiPlayTest : public testsupport::UiPlayerTest {
  protected:
    UiPlayTest()
        : UiPlayerTest({platform::Pacing::Stepped, [] { writeInitialPatchWithEmptyModMap(); }}) {}
    ModMapSlotTable& slotTable(int timbre = 0) {
        return instrument_.system().engine.modulation_.modMap_.slotTable(timbre);
    }
    int pendingSlot(int timbre = 0) { return slotTable(timbre).quickAssignSlot_.load(); }
    // Presses the LFO 1 ASSIGN button: the assign screen shows a slot waiting for the timbre
    // edited (timbre A unless the test chose another).
    int startQuickAssign(int timbre = 0) {
        click(LFO1_ASSIGN_SWITCH);
        if (!screenBecomes(ASSIGN_SCREEN)) return -1;
        // The pump takes the slot when it serves the request, after it showed the screen.
        instrument_.runUntil([&] { return pendingSlot(timbre) >= 0; }, 3000);
        return pendingSlot(timbre);
    }
    // Presses the panel's timbre edit buttons: B alone, or A and B together for both.
    void editTimbres(int timbres) {
        if (timbres != TIMBRE_A) instrument_.board().setSwitch(TIMBRE_B_EDIT_SWITCH, true);
        if (timbres != TIMBRE_B) instrument_.board().setSwitch(TIMBRE_A_EDIT_SWITCH, true);
        instrument_.step(5);
        instrument_.board().setSwitch(TIMBRE_A_EDIT_SWITCH, false);
        instrument_.board().setSwitch(TIMBRE_B_EDIT_SWITCH, false);
        instrument_.step(5);
        ASSERT_TRUE(instrument_.runUntil(
            [&] {
                const bool linked = panel().linkedEdit_.load();
                return timbres == TIMBRE_BOTH ? linked
                                              : !linked && panel().displayTimbre_.load() == timbres;
            },
            3000));
    }
    // The panel pot that moves a global knob.
    int potOf(const GlobalPanelKnob& knob) {
        for (const auto& [channel, element] : panel().globalPotMap_)
            if (element == &knob) return channel;
        ADD_FAILURE() << "no pot for " << knob.displayName();
        return 0;
    }
    // Turns a pot away and back, as a player's turn that the pot filter reports.
    void turn(int pot) {
        instrument_.pot(pot, 2000);
        instrument_.step(20);
        instrument_.pot(pot, 14000);
    }
    std::string text(const ui::SharedText& shared) {
        char buffer[ui::SharedText::CAPACITY];
        return shared.get(buffer, sizeof buffer);
    }
};

TEST_F(UiPlayTest, APotOpensTheValuePopUpWhichClosesAfterItsTime) {
    panel().showParamChanges.turnOn();
    panel().paramChangeTime.setUnitValue(1.0f);
    instrument_.pot(OSC1_LEVEL_POT, 0);
    instrument_.step(30);
    instrument_.pot(OSC1_LEVEL_POT, 12000);
    ASSERT_TRUE(screenBecomes(1));
    ui::UiScreenValue& value = *ui().valueScreen_;
    const std::string name = panel().mixerOsc1.displayName();
    ASSERT_TRUE(instrument_.runUntil([&] { return text(value.shownName_) == name; }, 5000))
        << text(value.shownName_);
    // The pot has settled: the drawn value is the element's own text.
    instrument_.step(100);
    const std::string shown = text(value.shownValue_);
    EXPECT_FALSE(shown.empty());
    // Measured on the pop-up's own clock, from the last change it was told of, at the end of
    // every pump loop: open up to its time of one second, closed after it.
    double lastOpenMs = 0.0;
    double closedMs = 0.0;
    ASSERT_TRUE(untilOnPump(
        [&] {
            const double shownMs = ui::UiScreenValue::nowMs() - ui().valueTime_.load();
            if (ui().currentScreen() == 1) {
                lastOpenMs = shownMs;
                return false;
            }
            closedMs = shownMs;
            return true;
        },
        4000));
    EXPECT_EQ(instrument_.onPump([&] { return ui().currentScreen(); }), 26);
    EXPECT_LE(lastOpenMs, 1000.0) << "open past its time";
    EXPECT_GT(closedMs, 1000.0) << "closed before its time";
}

TEST_F(UiPlayTest, MoreButtonEncoderAndDataKnobEditTheFocusedRow) {
    click(LFO2_MORE_SWITCH);
    ASSERT_TRUE(screenBecomes(3));
    EXPECT_TRUE(
        instrument_.runUntil([&] { return panel().lfo2MoreButton.ledLevel_.load() == 127; }, 5000));
    ASSERT_TRUE(instrument_.runUntil(
        [&] {
            return instrument_.system().engine.encoderTarget_.load() == &panel().lfo2UserWaveform;
        },
        500));

    // One encoder step down: the focus and the encoder's element move to the second row. Two
    // counts in one move make one step however late the pump reads them; counts fed one by one
    // can be read as two steps by a pump that sees each of them.
    const std::uint16_t start = panel().encoderPosition_.load();
    instrument_.board().setEncoder(static_cast<std::uint16_t>(start + 2));
    instrument_.step(10);
    ASSERT_TRUE(instrument_.runUntil(
        [&] {
            return instrument_.system().engine.encoderTarget_.load() != &panel().lfo2UserWaveform;
        },
        3000));
    BaseElement* focused = instrument_.system().engine.encoderTarget_.load();
    ASSERT_EQ(focused, &panel().lfo2GlobalPerVoice) << "the page's second row";
    const float before = focused->getValue();

    // The data knob: wiper 2 past its direction bit, wiper 1 turning.
    instrument_.pot(ENDLESS_WIPER_2, 10000);
    instrument_.pot(ENDLESS_WIPER_1, 4000);
    instrument_.step(50);
    instrument_.pot(ENDLESS_WIPER_1, 12000);
    EXPECT_TRUE(instrument_.runUntil([&] { return focused->getValue() != before; }, 3000))
        << "the data knob edits the focused row's element";
    EXPECT_EQ(instrument_.system().engine.encoderTarget_.load(), focused);

    // Turning on (wiper 1 down while wiper 2 is below its direction bit, then up again while
    // above) until the toggle switches; the engine takes the new state into the timbre.
    const std::uint8_t initial = panel().lfo2GlobalPerVoice.state(0);
    for (int i = 0; i < 40 && panel().lfo2GlobalPerVoice.state(0) == initial; ++i) {
        const bool down = i % 2 == 0;
        instrument_.pot(ENDLESS_WIPER_2, down ? 2000 : 10000);
        instrument_.step(20);
        instrument_.pot(ENDLESS_WIPER_1, down ? 4000 : 12000);
        instrument_.step(50);
    }
    ASSERT_NE(panel().lfo2GlobalPerVoice.state(0), initial);
    const TimbreSettings& settings = instrument_.system().engine.voices_.group(0).settings_;
    EXPECT_TRUE(instrument_.runUntil(
        [&] { return settings.lfo2GlobalPerVoice_ == panel().lfo2GlobalPerVoice.state(0); }, 2000));
}

TEST_F(UiPlayTest, ADivisionPotShowsTheDividersDivisionInThePopUp) {
    panel().showParamChanges.turnOn();
    ui::UiScreenValue& value = *ui().valueScreen_;
    // The division the knob's value selects, worked out here from the knob alone.
    auto knobDivision = [&] {
        return std::string(ui::clockDivisionText(ClockDivider::divisionIndexOf(
            panel().arpClockDiv.displayValue(),
            static_cast<DivisionType>(panel().arpClockDivType.index_))));
    };
    std::string last;
    for (std::uint16_t position : {std::uint16_t{1000}, std::uint16_t{15000}}) {
        instrument_.pot(ARP_CLOCK_DIV_POT, position);
        ASSERT_TRUE(screenBecomes(VALUE_SCREEN));
        // The router thread selects the division; the pop-up then shows the divider's.
        EXPECT_TRUE(instrument_.runUntil(
            [&] { return knobDivision() != last && text(value.shownValue_) == knobDivision(); },
            3000))
            << "shown " << text(value.shownValue_) << ", knob " << knobDivision();
        EXPECT_NE(text(value.shownValue_), "?");
        last = text(value.shownValue_);
    }
}

TEST_F(UiPlayTest, AssignButtonAndKnobMakeAQuickAssignmentThatEnterKeeps) {
    const int slot = startQuickAssign();
    ASSERT_GE(slot, 0) << "no slot waiting";
    const auto n = static_cast<std::size_t>(slot);
    const int source = panel().modMapSource[n].index(0);
    EXPECT_NE(source, 0);
    EXPECT_EQ(panel().lfo1AssignButton.ledLevel_.load(), 127);

    // The next knob turned becomes the slot's destination.
    instrument_.pot(FILTER1_CUTOFF_POT, 2000);
    instrument_.step(20);
    instrument_.pot(FILTER1_CUTOFF_POT, 14000);
    ASSERT_TRUE(instrument_.runUntil(
        [&] { return panel().modMapDest[n].index(0) == VCF1_CUTOFF_DESTINATION; }, 3000))
        << "destination " << int{panel().modMapDest[n].index(0)} << ", screen "
        << ui().currentScreen() << ", slot " << pendingSlot();
    EXPECT_EQ(ui().currentScreen(), ASSIGN_SCREEN) << "the knob belongs to the assignment";

    click(ENTER_SWITCH);
    ASSERT_TRUE(screenBecomes(HOME_SCREEN));
    EXPECT_EQ(pendingSlot(), -1);
    EXPECT_EQ(panel().modMapSource[n].index(0), source) << "the slot keeps its settings";
    EXPECT_EQ(panel().modMapDest[n].index(0), VCF1_CUTOFF_DESTINATION);
    EXPECT_EQ(slotTable().slots_[n].destRow_.load(), VCF1_CUTOFF_DESTINATION)
        << "the engine's map has it";
    EXPECT_TRUE(
        instrument_.runUntil([&] { return panel().lfo1AssignButton.ledLevel_.load() == 0; }, 5000));
}

TEST_F(UiPlayTest, CancelDropsTheQuickAssignment) {
    const int slot = startQuickAssign();
    ASSERT_GE(slot, 0) << "no slot waiting";
    const auto n = static_cast<std::size_t>(slot);
    ASSERT_NE(panel().modMapSource[n].index(0), 0);
    click(SOFT3_SWITCH);
    ASSERT_TRUE(screenBecomes(HOME_SCREEN));
    EXPECT_EQ(pendingSlot(), -1);
    EXPECT_EQ(panel().modMapSource[n].index(0), 0) << "the slot is empty again";
    EXPECT_TRUE(instrument_.runUntil(
        [&] { return instrument_.system().engine.modulation_.modMap_.firstFreeSlot(0) == slot; },
        2000))
        << "the engine's map has the slot free again";
}

// A global knob turned while a slot waits becomes its destination; the knob's own parameter
// stays, and the slot's per-voice source takes its global twin.
TEST_F(UiPlayTest, AGlobalKnobTurnedInAQuickAssignmentBecomesTheSlotsDestination) {
    PylonSoundengine& engine = instrument_.system().engine;
    const float feedback = engine.delayFeedbackAmount_;
    const int slot = startQuickAssign();
    ASSERT_GE(slot, 0) << "no slot waiting";
    const auto n = static_cast<std::size_t>(slot);
    const int source = panel().modMapSource[n].index(0);
    ASSERT_GE(source, 1);
    ASSERT_LE(source, 10) << "a per-voice source";

    turn(potOf(panel().delayFeedback));
    constexpr int DESTINATION = static_cast<int>(ModMapDest::DelayFeedback);
    ASSERT_TRUE(
        instrument_.runUntil([&] { return panel().modMapDest[n].index(0) == DESTINATION; }, 3000))
        << "destination " << int{panel().modMapDest[n].index(0)};
    EXPECT_EQ(panel().modMapSource[n].index(0), modMapGlobalSource(source));
    EXPECT_NE(panel().modMapFunctionDepth[n].getTimbreValue(0), 0.0f) << "the turn is the depth";
    EXPECT_EQ(engine.delayFeedbackAmount_, feedback) << "the turn belonged to the assignment";
    EXPECT_EQ(panel().modMapDest[n].index(1), 0) << "timbre B was not edited";

    click(ENTER_SWITCH);
    ASSERT_TRUE(screenBecomes(HOME_SCREEN));
    EXPECT_TRUE(instrument_.runUntil(
        [&] { return slotTable().slots_[n].destRow_.load() == DESTINATION; }, 2000))
        << "the engine's map has it";
}

// The slot a knob's turn fills is the edited timbre's, for a per-timbre knob and a global one.
TEST_F(UiPlayTest, AQuickAssignmentFillsTheSlotsOfTheEditedTimbres) {
    struct Case {
        const char* name;
        int edited;
        bool global;
    };
    const Case cases[] = {
        {"B edited, per-timbre knob", TIMBRE_B, false},
        {"B edited, global knob", TIMBRE_B, true},
        {"both edited, per-timbre knob", TIMBRE_BOTH, false},
        {"both edited, global knob", TIMBRE_BOTH, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        editTimbres(c.edited);
        const int shown = c.edited == TIMBRE_BOTH ? TIMBRE_A : TIMBRE_B;
        const int slot = startQuickAssign(shown);
        ASSERT_GE(slot, 0) << "no slot waiting";
        const auto n = static_cast<std::size_t>(slot);
        const int destination =
            c.global ? static_cast<int>(ModMapDest::DelayFeedback) : VCF1_CUTOFF_DESTINATION;
        turn(c.global ? potOf(panel().delayFeedback) : FILTER1_CUTOFF_POT);
        const auto assigned = [&](int timbre) {
            return pendingSlot(timbre) == slot &&
                   panel().modMapDest[n].index(timbre) == destination;
        };
        EXPECT_TRUE(instrument_.runUntil(
            [&] { return assigned(TIMBRE_B) && (c.edited == TIMBRE_B || assigned(TIMBRE_A)); },
            3000))
            << "A " << int{panel().modMapDest[n].index(0)} << ", B "
            << int{panel().modMapDest[n].index(1)};
        if (c.edited == TIMBRE_B) {
            EXPECT_EQ(panel().modMapDest[n].index(0), 0) << "timbre A's slot is left alone";
        }
        // The pot filter settles (a settling pot is still a turn), then CANCEL empties the
        // slots again for the next case.
        instrument_.step(600);
        click(SOFT3_SWITCH);
        ASSERT_TRUE(screenBecomes(HOME_SCREEN));
        ASSERT_TRUE(instrument_.runUntil(
            [&] { return panel().isModMapSlotEmpty(TIMBRE_BOTH, slot); }, 3000));
        instrument_.step(20);  // the engine's map follows the emptied slots
    }
}

// With both timbres edited, each timbre's own waiting slot takes the turn: a route the other
// timbre holds in the slot of the same number is left alone.
TEST_F(UiPlayTest, WithBothEditedEachTimbreFillsItsOwnWaitingSlot) {
    constexpr int VELOCITY_SOURCE = 14;
    constexpr int OSC1_FREQ_DESTINATION = 9;
    panel().modMapSource[0].setIndex(TIMBRE_B, VELOCITY_SOURCE);
    panel().modMapDest[0].setIndex(TIMBRE_B, OSC1_FREQ_DESTINATION);
    ModMapPool& modMap = instrument_.system().engine.modulation_.modMap_;
    ASSERT_TRUE(instrument_.runUntil([&] { return modMap.firstFreeSlot(TIMBRE_B) == 1; }, 2000));
    editTimbres(TIMBRE_BOTH);
    ASSERT_EQ(startQuickAssign(TIMBRE_A), 0);
    ASSERT_TRUE(instrument_.runUntil([&] { return pendingSlot(TIMBRE_B) == 1; }, 2000));

    turn(FILTER1_CUTOFF_POT);
    EXPECT_TRUE(instrument_.runUntil(
        [&] {
            return panel().modMapDest[0].index(TIMBRE_A) == VCF1_CUTOFF_DESTINATION &&
                   panel().modMapDest[1].index(TIMBRE_B) == VCF1_CUTOFF_DESTINATION;
        },
        3000));
    instrument_.step(600);  // the pot filter settles
    EXPECT_EQ(panel().modMapDest[0].index(TIMBRE_B), OSC1_FREQ_DESTINATION);
    EXPECT_EQ(panel().modMapSource[0].index(TIMBRE_B), VELOCITY_SOURCE);
    EXPECT_EQ(panel().modMapDest[1].index(TIMBRE_A), 0);
}

TEST_F(UiPlayTest, ClockPageNamesTheSourceTheRouterDetected) {
    ASSERT_EQ(panel().clockSource.index_, CLOCK_SOURCE_AUTO);
    click(CLOCK_MORE_SWITCH);
    ASSERT_TRUE(screenBecomes(CLOCK_PAGE));
    const auto& page = *static_cast<ui::UiScreenClockMore*>(ui().screen(CLOCK_PAGE));
    auto names = [&](const char* source) {
        return std::strstr(page.autoSourceText(), source) != nullptr;
    };
    EXPECT_TRUE(untilOnPump([&] { return names("INTERNAL"); }, 3000))
        << onPump([&] { return page.autoSourceText(); });

    // MIDI clocks on the USB interface: the router takes it as the source within a second.
    bool shown = false;
    for (int i = 0; i < 100 && !shown; ++i) {
        instrument_.sendUsb(testsupport::realtimeEvent(SND_SEQ_EVENT_CLOCK));
        instrument_.idle(10);
        // Looked at every tenth clock: a look waits for a pump loop.
        if (i % 10 == 9) shown = onPump([&] { return names("USB"); });
    }
    EXPECT_TRUE(shown) << onPump([&] { return page.autoSourceText(); });
    EXPECT_EQ(instrument_.system().midi.router.autoClockSource(), CLOCK_USB);
}

}  // namespace
