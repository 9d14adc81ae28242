// The modulation-map page played on the running instrument: the page's button shows it, ENTER
// on the source field and an assign button set the slot's source, ENTER on the destination
// field and a moved knob set its destination, the data knob sets the depth, and the routed
// frame word then follows the source; MUTE silences the route; COPY and INIT act on slots.
#include <gtest/gtest.h>

#include <bit>
#include <cstdlib>

#include "engine/PylonSoundengine.h"
#include "tests/app/UiPlayerFixture.h"
#include "ui/UiScreenProgModMap.h"

namespace {

using Mode = ui::ProgModMapMode;

constexpr int MOD_MAP_SWITCH = 89;
constexpr int ENTER_SWITCH = 101;
constexpr int VELOCITY_ASSIGN_SWITCH = 38;
constexpr int MUTE_SWITCH = 92;  // soft button 3
constexpr int COPY_SWITCH = 99;
constexpr int INIT_SWITCH = 103;
constexpr int FIRST_STEP_SWITCH = 104;
constexpr int OSC1_LEVEL_POT = 26;
constexpr int ENDLESS_WIPER_1 = 38;
constexpr int ENDLESS_WIPER_2 = 39;
constexpr int VELOCITY = 14;

class UiModMapPlayTest : public testsupport::UiPlayerTest {
  protected:
    void SetUp() override {
        UiPlayerTest::SetUp();
        if (IsSkipped() || HasFatalFailure()) return;
        instrument_.playableSound();
        instrument_.pot(OSC1_LEVEL_POT, 8000);
        instrument_.step(600);  // the pot filter settles
    }
    ui::UiScreenProgModMap& page() { return *ui().modMapPage_; }
    PylonSoundengine& engine() { return instrument_.system().engine; }
    bool stateBecomes(Mode mode) {
        return untilOnPump([&] { return page().currentIndex() == mode; }, 3000);
    }
    // One encoder step: the focus moves to the next field and the data knob follows it.
    bool encoderStepTo(BaseElement* element) {
        const std::uint16_t start = panel().encoderPosition_.load();
        instrument_.board().setEncoder(static_cast<std::uint16_t>(start + 2));
        instrument_.step(10);
        return instrument_.runUntil([&] { return engine().encoderTarget_.load() == element; },
                                    3000);
    }
    // The oscillator 1 level word of the voice a note at this velocity sounds.
    int levelWordAt(int velocity) {
        EXPECT_TRUE(instrument_.runUntil([&] { return instrument_.soundingVoices() == 0; }, 3000));
        instrument_.sendDin(testsupport::noteOnEvent(0, 60, velocity));
        EXPECT_TRUE(instrument_.runUntil([&] { return instrument_.soundingVoices() != 0; }, 2000));
        instrument_.step(20);
        const int voice = std::countr_zero(instrument_.soundingVoices());
        const int word = instrument_.board().voiceWord(23, voice, VoiceWord::OSC1_LEVEL);
        instrument_.sendDin(testsupport::noteOffEvent(0, 60));
        instrument_.step(5);
        return word;
    }

    static constexpr std::size_t SLOT = 0;
};

TEST_F(UiModMapPlayTest, ARouteBuiltOnThePageMovesItsFrameWord) {
    // A route moves the word by far more than the knob's last settling does.
    const auto spread = [&] { return std::abs(levelWordAt(127) - levelWordAt(30)); };
    EXPECT_LT(spread(), 500) << "velocity alone does not move the level";

    click(MOD_MAP_SWITCH);
    ASSERT_TRUE(screenBecomes(27));
    // The pump shows the page before it switches the mode, in the same loop.
    EXPECT_TRUE(instrument_.runUntil([&] { return ui().currentMode() == 2; }, 3000));
    // An empty slot opens on its source field.
    ASSERT_TRUE(instrument_.runUntil(
        [&] { return engine().encoderTarget_.load() == &panel().modMapSource[SLOT]; }, 3000));

    // Quick assign of the source by touching an assign button.
    click(ENTER_SWITCH);
    ASSERT_TRUE(stateBecomes(Mode::QuickAssignSource));
    click(VELOCITY_ASSIGN_SWITCH);
    ASSERT_TRUE(instrument_.runUntil(
        [&] { return panel().modMapSource[SLOT].index(0) == VELOCITY; }, 3000));
    EXPECT_EQ(ui().currentScreen(), 27);

    // Over function, controller and its amount to the destination; turning away ends the
    // assignment.
    ASSERT_TRUE(encoderStepTo(&panel().modMapFunction[SLOT]));
    EXPECT_TRUE(stateBecomes(Mode::Normal));
    ASSERT_TRUE(encoderStepTo(&panel().modMapController[SLOT]));
    ASSERT_TRUE(encoderStepTo(&panel().modMapControllerAmount[SLOT]));
    ASSERT_TRUE(encoderStepTo(&panel().modMapDest[SLOT]));

    // Quick assign of the destination by moving a knob: the knob keeps its own value.
    click(ENTER_SWITCH);
    ASSERT_TRUE(stateBecomes(Mode::QuickAssignDestination));
    EXPECT_EQ(engine().quickAssignDestinationMode_.load(), 1);
    const int code = panel().quickAssignDestinations_.at(&panel().mixerOsc1);
    instrument_.pot(OSC1_LEVEL_POT, 9000);
    ASSERT_TRUE(
        instrument_.runUntil([&] { return panel().modMapDest[SLOT].index(0) == code; }, 3000));
    click(ENTER_SWITCH);
    ASSERT_TRUE(stateBecomes(Mode::Normal));
    EXPECT_EQ(engine().quickAssignDestinationMode_.load(), 0);

    // The data knob gives the route a depth.
    ASSERT_TRUE(encoderStepTo(&panel().modMapFunctionDepth[SLOT]));
    instrument_.pot(ENDLESS_WIPER_2, 10000);
    instrument_.pot(ENDLESS_WIPER_1, 4000);
    instrument_.step(50);
    instrument_.pot(ENDLESS_WIPER_1, 12000);
    ASSERT_TRUE(instrument_.runUntil(
        [&] { return panel().modMapFunctionDepth[SLOT].timbreDisplayValue(0) != 0.0f; }, 3000));
    instrument_.step(20);

    EXPECT_GT(spread(), 5000) << "the level now follows the velocity";

    // MUTE takes the route out.
    click(MUTE_SWITCH);
    ASSERT_TRUE(instrument_.runUntil([&] { return panel().modMapMute[SLOT].state(0) != 0; }, 3000));
    instrument_.step(20);
    EXPECT_LT(spread(), 500);
}

TEST_F(UiModMapPlayTest, CopyAndInitActOnTheSlotsThePlayerChooses) {
    panel().modMapSource[SLOT].setIndex(0, VELOCITY);
    panel().modMapDest[SLOT].setIndex(0, 31);
    click(MOD_MAP_SWITCH);
    ASSERT_TRUE(screenBecomes(27));
    ASSERT_TRUE(stateBecomes(Mode::Normal));

    click(COPY_SWITCH);
    ASSERT_TRUE(stateBecomes(Mode::CopySelectingDest));
    click(FIRST_STEP_SWITCH + 5);
    ASSERT_TRUE(stateBecomes(Mode::CopyWaitingForConfirm));
    click(ENTER_SWITCH);
    ASSERT_TRUE(stateBecomes(Mode::Normal));
    EXPECT_TRUE(instrument_.runUntil([&] { return page().currentSlot_.load() == 5; }, 3000));
    EXPECT_EQ(panel().modMapSource[5].index(0), VELOCITY);
    EXPECT_EQ(panel().modMapDest[5].index(0), 31);
    EXPECT_TRUE(
        instrument_.runUntil([&] { return panel().stepButton[5].ledLevel_.load() == 127; }, 3000));
    EXPECT_EQ(panel().stepButton[0].ledLevel_.load(), 60) << "slot 1 in use";

    click(INIT_SWITCH);
    EXPECT_TRUE(instrument_.runUntil([&] { return panel().modMapSource[5].index(0) == 0; }, 3000));
    EXPECT_EQ(panel().modMapSource[SLOT].index(0), VELOCITY);
}

}  // namespace
