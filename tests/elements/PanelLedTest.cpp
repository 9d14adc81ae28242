// LED levels of the panel pass: timbre, toggle and selector LEDs, flashes and blink timing.
#include <algorithm>

#include "tests/elements/PanelFixture.h"

namespace {

std::uint8_t led(PanelState& ps, int n) {
    return ps.ledLevels_[static_cast<std::size_t>(n)];
}

TEST_F(PanelTest, TimbreLedsShowDisplayTimbreAndLinkedEdit) {
    ps().linkedEdit_ = true;
    ps().displayTimbre_ = TIMBRE_B;
    pass();
    EXPECT_EQ(led(ps(), 154), 127);
    EXPECT_EQ(led(ps(), 153), 60);
    ps().linkedEdit_ = false;
    ps().displayTimbre_ = TIMBRE_A;
    pass();
    EXPECT_EQ(led(ps(), 153), 127);
    EXPECT_EQ(led(ps(), 154), 0);
}

TEST_F(PanelTest, SelectorLedsLightOnlyTheirOwnPositions) {
    // kbOctave's LEDs are 19, 21, 20: index 1 lights 21.
    ps().kbOctave.setIndex(1);
    pass();
    EXPECT_EQ(led(ps(), 21), 127);
    EXPECT_EQ(led(ps(), 19), 0);
    EXPECT_EQ(led(ps(), 20), 0);

    // A selector with three positions writes only its first three LEDs.
    const SelectorLeds<PanelIncDec>* entry = nullptr;
    for (const auto& e : ps().panelLayouts_[0].timbreSelectorLeds_) {
        if (e.selector == &ps().filter1KbTrack) entry = &e;
    }
    ASSERT_NE(entry, nullptr);
    ASSERT_EQ(ps().filter1KbTrack.count_, 3);
    ps().filter1KbTrack.setIndex(TIMBRE_A, 2);
    pass();
    EXPECT_EQ(led(ps(), entry->leds[2]), 127);
    EXPECT_EQ(led(ps(), entry->leds[0]), 0);
    EXPECT_EQ(entry->leds[3], 0);
}

// The program pages set the programmer page's light level; other selectors show full level.
TEST_F(PanelTest, ProgrammerPageStartsShowingItsLevelByte) {
    auto& page = ps().programmerPage;  // LEDs 89, 91, 93, 95
    EXPECT_EQ(page.ledMode_, 1);
    EXPECT_EQ(ps().arpOrder.ledMode_, 0);
    page.ledLevel_ = 30;
    page.setIndex(2);
    pass();
    EXPECT_EQ(led(ps(), 93), 30);
    EXPECT_EQ(led(ps(), 89), 0);
}

TEST_F(PanelTest, ToggleLedModes) {
    auto& hold = ps().hold;  // per-timbre, LED 24
    hold.stateB_ = 1;
    ps().displayTimbre_ = TIMBRE_B;
    pass();
    EXPECT_EQ(led(ps(), 24), 127);
    ps().displayTimbre_ = TIMBRE_A;
    pass();
    EXPECT_EQ(led(ps(), 24), 0);

    auto& save = ps().saveButton;  // global, LED 106, level byte
    save.ledMode_ = 2;
    save.ledLevel_ = 42;
    auto& tap = ps().tapTempoButton;  // global, LED 69, lit while held
    tap.ledMode_ = 1;
    board_->setSwitch(43, true);
    pass();
    EXPECT_EQ(led(ps(), 106), 42);
    EXPECT_EQ(led(ps(), 69), 127);
    board_->setSwitch(43, false);
    pass();
    EXPECT_EQ(led(ps(), 69), 0);

    ps().shiftButton.setState(1);
    pass();
    EXPECT_EQ(led(ps(), 144), 127);
}

TEST_F(PanelTest, SplitAndStackButtonsLightTheirLedsInBothLayouts) {
    for (int layout = 0; layout < LAYOUT_COUNT; ++layout) {
        proc_->layout_ = &ps().panelLayouts_[static_cast<std::size_t>(layout)];
        tap(123);
        EXPECT_EQ(led(ps(), 155), 127) << layout;
        EXPECT_EQ(led(ps(), 156), 0) << layout;
        tap(124);  // stack switches split off
        EXPECT_EQ(led(ps(), 155), 0) << layout;
        EXPECT_EQ(led(ps(), 156), 127) << layout;
        tap(124);
        EXPECT_EQ(led(ps(), 156), 0) << layout;
    }
}

TEST_F(PanelTest, FlashModeShowsFullLevelForThirtyFourPeriods) {
    auto& play = ps().seqPlayButton;  // LED 79
    play.ledMode_ = 6;
    play.ledLevel_ = 10;
    proc_->flashCountdown_ = 34;
    int full = 0;
    for (int i = 0; i < 50; ++i) {
        pass();
        if (led(ps(), 79) == 127) ++full;
    }
    EXPECT_EQ(full, 34);
    EXPECT_EQ(led(ps(), 79), 10);
}

TEST_F(PanelTest, TempoLedBlinksHalfOfEveryBeat) {
    rates_.beatsPerSecond = 2.0f;  // 120 beats per minute
    int on = 0;
    int edges = 0;
    std::uint8_t last = 0;
    for (int i = 0; i < 5000; ++i) {
        pass();
        const std::uint8_t now = led(ps(), 68);
        if (now == 127) ++on;
        if (now == 127 && last == 0) ++edges;
        last = now;
    }
    EXPECT_NEAR(on, 2500, 10);
    EXPECT_NEAR(edges, 10, 1);
}

TEST_F(PanelTest, DelayLedRateIsCappedByTheShortestTime) {
    rates_.delayLeftRate = 1.0f / 0.034f;  // times below 0.034 s are taken as 0.034 s
    int edges = 0;
    std::uint8_t last = 0;
    for (int i = 0; i < 1000; ++i) {
        pass();
        const std::uint8_t now = led(ps(), 171);
        if (now == 127 && last == 0) ++edges;
        last = now;
    }
    EXPECT_NEAR(edges, 29, 1);
}

TEST_F(PanelTest, ClockLedsFollowTheBlinkEnablesAndRestart) {
    rates_.beatsPerSecond = 2.0f;
    rates_.arpStepsPerBeat = 4.0f;
    pass(70);  // into the off half of the 8 Hz cycle
    EXPECT_EQ(led(ps(), 77), 0);
    proc_->restartBlink(1);
    pass(2);  // the restart takes effect after the level of its step
    EXPECT_EQ(led(ps(), 77), 20);
    rates_.arpBlinkEnable = 0;
    pass();
    EXPECT_EQ(led(ps(), 77), 0);
}

TEST_F(PanelTest, BlinkPulseAndDimFlashModes) {
    auto& hold = ps().hold;            // per-timbre, LED 24
    auto& midi = ps().midiButton;      // global, LED 103
    auto& cv = ps().cvButton;          // global, LED 104
    auto& menu = ps().menuButton;      // global, LED 105
    auto& tuning = ps().tuningButton;  // global, LED 108
    ps().displayTimbre_ = TIMBRE_A;
    hold.ledMode_ = 3;  // blink while on
    hold.stateA_ = 1;
    midi.ledMode_ = 4;  // blink
    cv.ledMode_ = 5;    // pulse
    menu.ledMode_ = 7;  // dim during the step flash
    menu.ledLevel_ = 9;
    tuning.ledMode_ = 3;  // blink while on, but off
    proc_->flashCountdown_ = 3;

    std::vector<std::uint8_t> blink;
    std::vector<std::uint8_t> pulse;
    for (int i = 0; i < 2000; ++i) {
        pass();
        blink.push_back(led(ps(), 103));
        pulse.push_back(led(ps(), 104));
        EXPECT_EQ(led(ps(), 24), led(ps(), 103)) << i;  // the same 2 Hz blink
        EXPECT_EQ(led(ps(), 108), 0) << i;
        EXPECT_EQ(led(ps(), 105), i < 3 ? 60 : 9) << i;
    }
    // 2 Hz square: on for the first 250 of every 500 periods.
    EXPECT_EQ(blink[0], 127);
    EXPECT_NEAR(std::count(blink.begin(), blink.end(), 127), 1000, 4);  // phase rounding at edges
    EXPECT_EQ(blink[249], 127);
    EXPECT_EQ(blink[251], 0);
    EXPECT_EQ(blink[501], 127);
    // 0.5 Hz triangle: 0 rising to 127 over one second and back.
    EXPECT_EQ(pulse[0], 0);
    EXPECT_NEAR(pulse[500], 63, 1);
    EXPECT_GE(pulse[1000], 126);
    EXPECT_NEAR(pulse[1500], 63, 1);
    EXPECT_LE(pulse[1999], 1);
    EXPECT_EQ(*std::max_element(pulse.begin(), pulse.end()), pulse[1000]);

    hold.stateA_ = 0;
    pass();
    EXPECT_EQ(led(ps(), 24), 0);
}

TEST_F(PanelTest, ClockLedRatesAreLimitedToThirtyHertz) {
    rates_.beatsPerSecond = 10.0f;  // 600 beats per minute
    rates_.arpStepsPerBeat = 24.0f;
    rates_.seqStepsPerBeat = 2.0f;
    int arpEdges = 0;
    int seqEdges = 0;
    std::uint8_t lastArp = 0;
    std::uint8_t lastSeq = 0;
    for (int i = 0; i < 1000; ++i) {
        pass();
        const std::uint8_t arp = led(ps(), 77);
        const std::uint8_t seq = led(ps(), 78);
        ASSERT_TRUE(arp == 0 || arp == 20);
        if (arp != 0 && lastArp == 0) ++arpEdges;
        if (seq != 0 && lastSeq == 0) ++seqEdges;
        lastArp = arp;
        lastSeq = seq;
    }
    EXPECT_NEAR(arpEdges, 30, 1);  // 240 Hz asked for
    EXPECT_NEAR(seqEdges, 20, 1);
}

TEST_F(PanelTest, FeedbackAndOverloadLeds) {
    rates_.feedbackLevels = {-1.0f, 1.0f, 0.0f, 0.5f};
    ps().mixerClipping.valueA_ = 0.5f;
    pass();
    EXPECT_EQ(led(ps(), 1), 0);
    EXPECT_EQ(led(ps(), 10), 127);
    EXPECT_EQ(led(ps(), 18), 63);
    EXPECT_EQ(led(ps(), 35), 63);
    EXPECT_EQ(led(ps(), 97), 31);
}

}  // namespace
