// The panel pass as a whole: keys, budgets, timbre edit buttons, switches, set-up failure.
#include "tests/elements/PanelFixture.h"
#include "tests/support/RealTimeScope.h"

namespace {

// The two timbre edit buttons, which the pass handles itself instead of looking them up in the
// layout tables.
constexpr int SWITCH_TIMBRE_A = 121;
constexpr int SWITCH_TIMBRE_B = 122;

TEST_F(PanelTest, KeysSendNotesWithOctaveAndVelocity) {
    proc_->transpose_ = 24;  // kbOctave "0"
    board_->setKey(0, true, 0);
    board_->setKey(60, true, 100);
    pass();
    auto m = messages();
    ASSERT_EQ(m.size(), 2u);
    EXPECT_EQ(m[0].kind, 6);
    // The note is the key number plus transpose_: 0 + 24 = 24, and 60 + 24 = 84 for the other key.
    EXPECT_EQ(m[0].data1, 24);
    // In MIDI a note-on with velocity 0 means note-off, so a press must not go out with 0.
    EXPECT_EQ(m[0].data2, 5);  // velocity 0 goes out as 5
    EXPECT_EQ(m[1].data1, 84);
    EXPECT_EQ(m[1].data2, 100);

    // The octave changes while the keys are held: the releases keep the notes sent.
    proc_->transpose_ = 36;
    board_->setKey(0, false, 0);
    board_->setKey(60, false, 33);
    pass();
    m = messages();
    ASSERT_EQ(m.size(), 2u);
    EXPECT_EQ(m[0].kind, 7);
    // With the new transpose this would be 0 + 36 = 36. A release for a note that never started
    // would leave note 24 sounding.
    EXPECT_EQ(m[0].data1, 24);
    EXPECT_EQ(m[0].data2, 0);  // release velocity unchanged, also 0
    EXPECT_EQ(m[1].data1, 84);
    EXPECT_EQ(m[1].data2, 33);

    board_->setKey(60, true, 64);
    pass();
    m = messages();
    ASSERT_EQ(m.size(), 1u);
    // A new press takes the new transpose: 60 + 36 = 96.
    EXPECT_EQ(m[0].data1, 96);
}

TEST_F(PanelTest, KeysAboveTheKeyboardAreIgnored) {
    // The keys are 0 to 60, so 61 is the first number outside and 127 checks the far end.
    board_->setKey(61, true, 90);
    board_->setKey(127, true, 90);
    pass();
    EXPECT_TRUE(messages().empty());
}

TEST_F(PanelTest, NoControllerBeforeTheEighthPassThenOnePerEight) {
    auto& pot = ps().filter1Cutoff;
    // A set bit 0x80 marks an element that sends no controller. Such a pot would make the test
    // meaningless, so this is checked first.
    ASSERT_EQ(pot.midiController_ & 0x80u, 0u);
    std::vector<int> sentAt;
    for (int i = 1; i <= 64; ++i) {
        // The reading jumps from one end to the other on every pass, so there is a change to send
        // each time and only the budget holds messages back.
        board_->setAnalog(34, static_cast<std::uint16_t>(i % 2 ? 16000 : 200));
        pass();
        if (!ofKind(messages(), PanelMidiKind::Controller).empty()) sentAt.push_back(i);
    }
    ASSERT_FALSE(sentAt.empty());
    EXPECT_GE(sentAt.front(), 8);
    // Messages are read after each pass, so the indices are the passes in which they were sent.
    // Two of them must be at least eight passes apart.
    for (std::size_t i = 1; i < sentAt.size(); ++i) EXPECT_GE(sentAt[i] - sentAt[i - 1], 8);
}

TEST_F(PanelTest, BothTimbreButtonsToggleLinkedEditOnceAndFlipTheDisplayTimbre) {
    // A alone selects A.
    tap(SWITCH_TIMBRE_B);
    EXPECT_EQ(ps().displayTimbre_, TIMBRE_B);
    EXPECT_EQ(proc_->editTimbre_, TIMBRE_B);
    EXPECT_EQ(ps().timbreEditBeta.state_, 1);
    EXPECT_EQ(ps().timbreEditAlpha.state_, 0);

    // Held for three passes to show that the chord acts once and not once per pass. The buttons
    // are then released in separate passes, which leaves B held alone for one pass; that must not
    // count as selecting B.
    const auto chord = [this] {
        board_->setSwitch(SWITCH_TIMBRE_A, true);
        board_->setSwitch(SWITCH_TIMBRE_B, true);
        pass(3);
        board_->setSwitch(SWITCH_TIMBRE_A, false);
        pass();
        board_->setSwitch(SWITCH_TIMBRE_B, false);
        pass();
    };
    chord();
    EXPECT_TRUE(ps().linkedEdit_);
    EXPECT_EQ(ps().displayTimbre_, TIMBRE_A);  // the releases after the chord select nothing
    EXPECT_EQ(proc_->editTimbre_, TIMBRE_BOTH);
    chord();
    // A second chord does not end linked edit; it only flips the display timbre again. Pressing
    // one button alone ends it, as the tap further down shows.
    EXPECT_TRUE(ps().linkedEdit_);
    EXPECT_EQ(ps().displayTimbre_, TIMBRE_B);
    chord();
    EXPECT_EQ(ps().displayTimbre_, TIMBRE_A);

    tap(SWITCH_TIMBRE_B);
    EXPECT_FALSE(ps().linkedEdit_);
    EXPECT_EQ(proc_->editTimbre_, TIMBRE_B);
}

TEST_F(PanelTest, PotEditsTheTimbreTheButtonsChose) {
    auto& pot = ps().filter1Cutoff;  // channel 34
    ps().knobMode.setIndex(KNOB_MODE_ABSOLUTE);
    // Puts the pot at a reading in one pass. The filtered value and its predecessor are set to the
    // reading times 32 so that the smoothing has already settled, and forceUpdate_ asks for an
    // update although the pot no longer appears to move. The change flags are cleared so that the
    // checks concern this move alone.
    const auto move = [&](std::uint16_t reading) {
        pot.changedA_ = 0;
        pot.changedB_ = 0;
        board_->setAnalog(34, reading);
        pot.rawFiltered_ = static_cast<std::int32_t>(reading) << 5;
        pot.rawFilteredPrev_ = pot.rawFiltered_;
        pot.forceUpdate_ = 1;
        pass();
    };
    // Both timbres start at the same value, so the one that the pot moved stands out.
    pot.valueA_ = 0.5f;
    pot.valueB_ = 0.5f;
    tap(SWITCH_TIMBRE_B);
    move(16383);
    EXPECT_FLOAT_EQ(pot.valueA_, 0.5f);
    EXPECT_GT(pot.valueB_, 0.99f);
    EXPECT_EQ(pot.changedA_.load(), 0);
    EXPECT_EQ(pot.changedB_.load(), 1);

    // Both buttons together: linked edit, the pot sets both timbres.
    board_->setSwitch(SWITCH_TIMBRE_A, true);
    board_->setSwitch(SWITCH_TIMBRE_B, true);
    pass(2);
    // Here both buttons are released in the same pass, unlike in the chord test, and linked edit
    // must hold as well.
    board_->setSwitch(SWITCH_TIMBRE_A, false);
    board_->setSwitch(SWITCH_TIMBRE_B, false);
    pass();
    ASSERT_EQ(proc_->editTimbre_, TIMBRE_BOTH);
    move(0);
    EXPECT_LT(pot.valueA_, 0.01f);
    EXPECT_LT(pot.valueB_, 0.01f);
    EXPECT_EQ(pot.changedA_.load(), 1);
    EXPECT_EQ(pot.changedB_.load(), 1);
}

TEST_F(PanelTest, TimbreButtonRestartsTakeoverOfTheSelectedTimbre) {
    auto& pot = ps().filter1Cutoff;
    // Leaves timbre B in the middle of a takeover. Selecting B has to clear both flags and take
    // the last output, 0.3, as the new target, so the takeover starts again from the value in use.
    pot.takeoverB_.startSet = 1;
    pot.takeoverB_.pickedUp = 1;
    pot.takeoverB_.output = 0.3f;
    tap(SWITCH_TIMBRE_B);
    EXPECT_EQ(pot.takeoverB_.startSet, 0);
    EXPECT_EQ(pot.takeoverB_.pickedUp, 0);
    EXPECT_FLOAT_EQ(pot.takeoverB_.target, 0.3f);
}

TEST_F(PanelTest, BothTimbreTogglesOffTurnsAlphaOn) {
    // Set directly rather than through the buttons. At least one timbre has to be selected, so the
    // next pass must repair the state by choosing A.
    ps().timbreEditAlpha.setState(0);
    ps().timbreEditBeta.setState(0);
    pass();
    EXPECT_EQ(ps().timbreEditAlpha.state_, 1);
    EXPECT_EQ(proc_->editTimbre_, TIMBRE_A);
}

TEST_F(PanelTest, SplitAndStackExcludeEachOther) {
    tap(124);
    EXPECT_EQ(ps().timbreStack.state_, 1);
    tap(123);
    EXPECT_EQ(ps().timbreSplit.state_, 1);
    EXPECT_EQ(ps().timbreStack.state_, 0);
    // Pressing the active button again switches it off, so having neither split nor stack on is a
    // valid state.
    tap(123);
    EXPECT_EQ(ps().timbreSplit.state_, 0);
    EXPECT_EQ(ps().timbreStack.state_, 0);
}

TEST_F(PanelTest, MomentaryGlobalButtonIsOnWhileHeldOthersFlip) {
    auto& save = ps().saveButton;  // switch 79
    // Momentary and flipping buttons share the same tables; this flag decides how a release is
    // treated.
    ASSERT_NE(save.momentary_, 0);
    board_->setSwitch(79, true);
    pass();
    EXPECT_EQ(save.state_, 1);
    EXPECT_EQ(save.buttonDown_, 1);
    board_->setSwitch(79, false);
    pass();
    EXPECT_EQ(save.state_, 0);

    auto& sync = ps().delaySync;  // switch 136, controller 102
    // Controller messages need a budget, and there is none before the eighth pass. Without the
    // warm-up the message expected below could be missing.
    warmUp();
    board_->setSwitch(136, true);
    pass();
    EXPECT_EQ(sync.state_, 1);
    EXPECT_EQ(sync.touched_, 1);
    auto m = ofKind(messages(), PanelMidiKind::Controller);
    ASSERT_EQ(m.size(), 1u);
    EXPECT_EQ(m[0].data1, 102);
    EXPECT_EQ(m[0].data2, 127);
    board_->setSwitch(136, false);
    pass();
    EXPECT_EQ(sync.state_, 1);  // a release does nothing
    tap(136);
    EXPECT_EQ(sync.state_, 0);
}

TEST_F(PanelTest, LinkedToggleFlipsTheDisplayTimbreAndCopiesIt) {
    const auto& table = ps().panelLayouts_[0].timbreToggleSwitches_;
    const NumberedElement<PanelToggle>* entry = nullptr;
    // Takes the first toggle that sends a controller instead of naming one, so the test does not
    // depend on the order of the table.
    for (const auto& e : table) {
        if ((e.element->midiController_ & 0x80u) == 0) {
            entry = &e;
            break;
        }
    }
    ASSERT_NE(entry, nullptr);
    PanelToggle& toggle = *entry->element;
    // Set directly, without the timbre buttons. The display timbre B is the one that flips, and
    // its new state is then copied to A.
    ps().linkedEdit_ = true;
    ps().displayTimbre_ = TIMBRE_B;
    warmUp();
    board_->setSwitch(entry->number, true);
    pass();
    EXPECT_EQ(toggle.stateB_, 1);
    EXPECT_EQ(toggle.stateA_, 1);
    EXPECT_EQ(toggle.changedA_.load(), 1);
    EXPECT_EQ(toggle.changedB_.load(), 1);
    auto m = ofKind(messages(), PanelMidiKind::Controller);
    // Two timbres changed, but only one message goes out.
    ASSERT_EQ(m.size(), 1u);
    EXPECT_EQ(m[0].data1, toggle.midiController_ & 0xff);
    EXPECT_EQ(m[0].data2, 127);
}

TEST_F(PanelTest, SelectorAtItsEndStaysAndStillSends) {
    // Per-timbre selector down at index 0 (oscillator 1 octave: switches 51 down, 52 up).
    auto& octave = ps().oscillator1Octave;
    octave.setIndex(TIMBRE_A, 0);
    warmUp();
    clearNotifications();
    board_->setSwitch(51, true);
    // There is no room below index 0, so the index stays, but the press is still reported, with
    // value 0.
    pass();
    EXPECT_EQ(octave.indexA_, 0);
    if ((octave.midiController_ & 0x80u) == 0) {
        auto m = ofKind(messages(), PanelMidiKind::Controller);
        ASSERT_EQ(m.size(), 1u);
        EXPECT_EQ(m[0].data2, 0);
    }
    board_->setSwitch(51, false);
    tap(52);
    EXPECT_EQ(octave.indexA_, 1);

    // Global selector: kbOctave up at its last position notifies without moving.
    auto& kb = ps().kbOctave;
    kb.setIndex(kb.count_ - 1);
    clearNotifications();
    tap(13);
    EXPECT_EQ(kb.index_, kb.count_ - 1);
    // A tap has two edges, so a count of 1 also shows that the release adds no notification.
    EXPECT_EQ(notifications(), 1u);
    tap(12);
    EXPECT_EQ(kb.index_, kb.count_ - 2);
}

// A button step also moves the selector's position value, so a following encoder step starts
// from the new position instead of jumping back to the old one.
TEST_F(PanelTest, EncoderStepAfterASelectorButtonStartsFromTheNewPosition) {
    auto& order = ps().arpOrder;  // global, switches 64 down, 65 up, three positions
    order.setIndex(0);
    tap(65);
    tap(65);
    ASSERT_EQ(order.index_, 2);
    // Three positions make index 2 the position 2 / 2 = 1.0. A small step down from there still
    // rounds to index 2, while from the old position 0 it would have landed on index 0.
    EXPECT_EQ(order.position_, 1.0f);
    order.increment(-0.1f);
    EXPECT_EQ(order.index_, 2);

    auto& octave = ps().oscillator1Octave;  // per-timbre, switches 51 down, 52 up
    octave.setIndex(TIMBRE_A, 3);
    tap(51);
    ASSERT_EQ(octave.indexA_, 2);
    // Index 2 of four positions is 2 / 3. The small step up still rounds to 2; starting from the
    // old position 1.0 it would have jumped back to index 3.
    EXPECT_FLOAT_EQ(octave.positionA_, 2.0f / 3.0f);
    octave.increment(0.05f);
    EXPECT_EQ(octave.indexA_, 2);
}

TEST_F(PanelTest, ShiftLatchesOnAShortPressOnly) {
    auto& shift = ps().shiftButton;
    // The period counter is set by hand, which saves running hundreds of passes. The press lasts
    // 1400 - 1000 = 400 periods, short enough to latch.
    ps().periodCount_ = 1000;
    board_->setSwitch(100, true);
    pass();
    ps().periodCount_ = 1400;
    board_->setSwitch(100, false);
    pass();
    EXPECT_EQ(shift.state_, 1);  // latched
    // A short press while latched releases the latch instead of setting it again.
    tap(100);
    EXPECT_EQ(shift.state_, 0);

    ps().periodCount_ = 2000;
    board_->setSwitch(100, true);
    pass();
    EXPECT_EQ(shift.state_, 1);
    // 2501 - 2000 = 501 periods is a long press: SHIFT was on while held and goes off with the
    // release. The limit therefore lies above 400 and below 501.
    ps().periodCount_ = 2501;
    board_->setSwitch(100, false);
    pass();
    EXPECT_EQ(shift.state_, 0);
}

TEST_F(PanelTest, EncoderPushIsRecordedOnBothEdges) {
    board_->setSwitch(77, true);
    pass();
    EXPECT_EQ(ps().encoderButton_, 1);
    EXPECT_EQ(ps().encoderButtonChanged_, 1);
    // Cleared by hand, so the second 1 can only come from the release.
    ps().encoderButtonChanged_ = 0;
    board_->setSwitch(77, false);
    pass();
    EXPECT_EQ(ps().encoderButton_, 0);
    EXPECT_EQ(ps().encoderButtonChanged_, 1);
}

TEST_F(PanelTest, LayoutOneStepsTheGlobalLfoWaveform) {
    proc_->layout_ = &ps().panelLayouts_[1];
    const int before = ps().lfo1Waveshape.indexA_;
    // In layout 1 switch 2 steps gLfo1Waveform up. The per-timbre lfo1Waveshape must stay where it
    // was, so that one press does not change two elements.
    tap(2);
    EXPECT_EQ(ps().gLfo1Waveform.index_, 1);
    EXPECT_EQ(ps().lfo1Waveshape.indexA_, before);
}

TEST_F(PanelTest, StatusAndVersionBytesAreKeptFromTheLastBlock) {
    board_->setPanelStatus(0x5a);
    board_->setPanelVersion(3);
    pass();
    EXPECT_EQ(proc_->panelStatus_, 0x5a);
    EXPECT_EQ(proc_->panelVersion_, 3);
}

// With change callbacks installed that do real work (record each change, count the panel
// changes), the pass neither allocates nor blocks.
TEST_F(PanelTest, PassAllocatesNothingAndNeverBlocks) {
    notified_.reserve(200000);  // the recording callback must not grow its list in the pass
    int panelChanges = 0;
    proc_->panelChangeCallback_ = [&panelChanges] { ++panelChanges; };
    // Two passes run before the scope opens, so work done only at the start is not counted.
    pass(2);
    testsupport::RealTimeScope scope;
    for (int i = 0; i < 40; ++i) {
        // Readings, keys, switches and the encoder change from pass to pass to drive many paths at
        // once. Nothing reads the pipe during the loop, so the pass must not wait for a reader
        // either.
        const auto r = static_cast<std::uint16_t>(i % 2 ? 15000 : 1000);
        for (int c = 0; c < 64; ++c) board_->setAnalog(c, r);
        for (int k = 0; k < 61; ++k) board_->setKey(k, i % 2 != 0, 80);
        board_->setSwitch(136, i % 4 == 0);
        board_->setSwitch(51, i % 3 == 0);
        board_->setEncoder(static_cast<std::uint16_t>(i * 7));
        pass();
    }
    EXPECT_TRUE(scope.clean()) << scope.describe();
    // Shows that the callbacks really ran; a pass with nothing to do would meet the check above
    // without proving anything.
    EXPECT_GT(notifications(), 100u);
    EXPECT_GT(panelChanges, 10);
}

// A plain TEST, because the fixture's set-up would attach to a complete board first.
TEST(PanelAttachDeathTest, MissingScanWindowEndsTheProcessWithTheFailingCall) {
    // The thread-safe style runs the test program again for the child process instead of only
    // forking, which matters when other threads may be running.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // The board is built inside the statement, so it exists in the child that is meant to exit.
    // The pattern is matched against stderr, and its parentheses are escaped because it is a
    // regular expression.
    EXPECT_EXIT(
        {
            platform::SimBoard board;
            board.setWindowPresent(1, false);
            PanelState state;
            SharedRates rates;
            PanelProcessor processor(&state, &rates);
            processor.attach(createXddpSocket);
        },
        ::testing::ExitedWithCode(1), "open\\(panel scan window\\)");
}

}  // namespace
