// Chord memory buttons, the arpeggiator switch and the sequencer's settings through the real
// apply pass: exact datagrams, the chord manager's state and the sequencer fields they set.
#include <array>
#include <bit>
#include <functional>

#include "tests/engine/MidiSideRig.h"

namespace {

using midiside::router;
using midiside::ui;
using Datagrams = std::vector<midiside::Bytes>;

class ApplyChordSeqSettingsTest : public MidiSideEngineTest {};

TEST_F(ApplyChordSeqSettingsTest, ChordKeyAndKeyMap) {
    std::vector<bool> pressed;
    engine_->callbacks_.chordKeyPressCallback_ = [&](bool on) { pressed.push_back(on); };
    panel_->chordKeyButton.setState(1);
    pass();
    EXPECT_EQ(chords_.chordKey_, 1);
    EXPECT_EQ(pressed, std::vector<bool>{true});

    // Map 2 is filled before it is selected, so chordFor(64) can return this two-note chord only
    // if the index change really brings that map into use.
    chords_.keyMapToWrite(2).entries_[64].intervals_[1] = 7;
    chords_.keyMapToWrite(2).entries_[64].count_ = 2;
    panel_->chordKeyMap.setIndex(2);  // "3"
    // The message carries the zero-based index, so the map labelled "3" is sent as 2.
    EXPECT_EQ(pass().ui, Datagrams{ui(34, 2)});
    EXPECT_EQ(chords_.currentMap(), 2);
    EXPECT_EQ(chords_.chordFor(64).count_, 2);
    EXPECT_EQ(chords_.chordFor(64).intervals_[1], 7);

    // A stored index past the eight maps (a damaged settings record) copies nothing.
    panel_->chordKeyMap.index_ = 9;
    // The index was written directly, bypassing setIndex(), so the change flag has to be raised by
    // hand for the pass to see it. The message still goes out with 9; only the switch of maps is
    // refused.
    panel_->chordKeyMap.changed_.store(1);
    EXPECT_EQ(pass().ui, Datagrams{ui(34, 9)});
    EXPECT_EQ(chords_.currentMap(), 2);
}

// The staged keys form a ring of eight in which -1 marks an empty slot. Reading starts at next,
// passes over leading gaps, and stops at the first gap after a key. In the wrapped case it starts
// at slot 2, skips to slot 6 and reads 64, 60, 67, 72, which gives 4, 0, 7, 12 counted from 60.
// With nothing staged the chord is the single interval 0.
TEST_F(ApplyChordSeqSettingsTest, LearnedKeysBecomeTheChordOldestFirst) {
    struct Case {
        const char* name;
        std::array<std::int32_t, 8> slots;
        std::int32_t next;
        std::vector<std::int32_t> chord;
    };
    const Case cases[] = {
        {"in order", {60, 64, 67, -1, -1, -1, -1, -1}, 3, {0, 4, 7}},
        {"slot 1 oldest, gap ends the walk", {60, 64, 67, -1, -1, -1, -1, -1}, 1, {4, 7}},
        {"wrapped ring", {67, 72, -1, -1, -1, -1, 64, 60}, 2, {4, 0, 7, 12}},
        {"nothing learned", {-1, -1, -1, -1, -1, -1, -1, -1}, 0, {0}},
    };
    for (const Case& c : cases) {
        for (std::size_t i = 0; i < c.slots.size(); ++i) chords_.stagedKeys_[i] = c.slots[i];
        chords_.nextSlot_.store(c.next);
        // Flipped rather than set to 1, so that every case is a change the pass will notice,
        // whatever state the case before it left.
        panel_->chordFlag3.setState(!panel_->chordFlag3.state_);
        pass();
        // Key 61 is none of the staged keys, so this shows that the learned chord also answers for
        // a key that was not played.
        const ChordEntry& learned = chords_.chordFor(61);
        const std::vector<std::int32_t> got(learned.intervals_.begin(),
                                            learned.intervals_.begin() + learned.usableCount());
        EXPECT_EQ(got, c.chord) << c.name;
        // Unused intervals must be zeroed: the wrapped case fills four, and the empty case after
        // it uses one, so the other three would otherwise keep old values.
        for (int i = learned.usableCount(); i < 8; ++i)
            EXPECT_EQ(learned.intervals_[static_cast<std::size_t>(i)], 0) << c.name;
    }
}

TEST_F(ApplyChordSeqSettingsTest, ClearingTheKeyMapResetsItAndAsksOnceForItsSave) {
    int saves = 0;
    chords_.saveCurrentKeyMapCallback_ = [&] { ++saves; };
    chords_.setCurrentMap(5);
    chords_.keyMapToWrite(5).entries_[10].count_ = 4;
    chords_.keyMapToWrite(5).entries_[10].intervals_[3] = 9;
    chords_.keyMapToWrite(4).entries_[10].count_ = 3;
    panel_->chordFlag6.setState(!panel_->chordFlag6.state_);
    pass();
    EXPECT_EQ(saves, 1);
    // Both the stored map and the edit copy must be reset, or the two would disagree. A cleared
    // entry is not empty: it has a count of 1 and interval 0, so the key plays just itself.
    for (const ChordKeyMap* map : {&chords_.keyMap(5), &chords_.editMap()})
        for (const ChordEntry& e : map->entries_) {
            EXPECT_EQ(e.count_, 1);
            EXPECT_EQ(e.intervals_, (std::array<std::int32_t, 8>{}));
        }
    EXPECT_EQ(chords_.keyMap(4).entries_[10].count_, 3) << "other maps stay";
}

// Message 9 carries the switch for timbre A and 10 the one for timbre B. Message 2 follows only a
// switch to on, so turning A on and B off in one pass gives 9, 2, 10 with nothing after the last.
// The any-button callback comes once per pass here, even when both timbres change.
TEST_F(ApplyChordSeqSettingsTest, ArpOnTellsTheRouterPerTimbreAndTheClockStateWhenSwitchedOn) {
    int anyButton = 0;
    engine_->callbacks_.anyButtonCallback_ = [&](BaseElement*) { ++anyButton; };
    PanelToggle& on = panel_->arpOn;
    on.ledMode_ = 3;
    on.setTimbreState(1, 1);
    EXPECT_EQ(pass().router, (Datagrams{router(10, 1), router(2, 0)}));
    EXPECT_EQ(on.ledMode_, 0);
    on.setTimbreState(0, 1);
    on.setTimbreState(1, 0);
    EXPECT_EQ(pass().router, (Datagrams{router(9, 1), router(2, 0), router(10, 0)}));
    EXPECT_EQ(anyButton, 2);
    on.setTimbreState(0, 0);
    EXPECT_EQ(pass().router, Datagrams{router(9, 0)});
}

TEST_F(ApplyChordSeqSettingsTest, SequencerSettingsReachTheUserInterfaceAndTheSequencer) {
    PanelState& p = *panel_;
    SequencerSettings& s = seq_->settings();
    struct Case {
        const char* name;
        std::function<void()> change;
        midiside::Bytes sent;
        std::function<bool()> copied;
    };
    const std::vector<Case> cases = {
        {"seq change", [&] { p.seqChange.setState(1); }, ui(33, 1),
         [&] { return s.seqChangeImmediate.load(); }},
        {"adv quant", [&] { p.seqAdvQuant.setIndex(3); }, ui(28, 3),
         [&] { return s.stepAdvanceSize.load() == 3; }},
        {"chain direction", [&] { p.seqChainDirection.setIndex(2); }, ui(29, 2),
         [&] { return s.chainOrderMode.load() == 2; }},
        {"rec pitch quant", [&] { p.seqRecPitchQuant.setState(1); }, ui(25, 1),
         [&] { return s.quantisePitch.load(); }},
        {"live rec mode", [&] { p.seqLiveRecMode.setState(1); }, ui(30, 1),
         [&] { return s.timbreFilter.load(); }},
        {"gate length rec", [&] { p.seqGateLengthRec.setState(0); }, ui(22, 0),
         [&] { return !s.gateRecord.load(); }},
        {"rec time quant", [&] { p.seqRecTimeQuant.setIndex(4); }, ui(21, 4),
         [&] { return s.recordTimeQuantise.load() == 4; }},
        {"reset on stop", [&] { p.seqResetOnStop.setState(1); }, ui(27, 1),
         [&] { return s.resetOnStop.load(); }},
        {"transpose", [&] { p.seqTranspose.setState(1); }, ui(26, 1),
         [&] { return s.transposeOn.load(); }},
    };
    for (const Case& c : cases) {
        // The gate-length setting starts on; everything else off.
        if (std::string(c.name) == "gate length rec") {
            // Switched on and used up in a pass of its own, so that the later change to 0 is a
            // real change and its datagram is the only one in the pass being checked.
            p.seqGateLengthRec.setState(1);
            pass();
        }
        c.change();
        EXPECT_EQ(pass().ui, Datagrams{c.sent}) << c.name;
        EXPECT_TRUE(c.copied()) << c.name;
        EXPECT_TRUE(pass().ui.empty()) << c.name << " sent twice";
    }
}

TEST_F(ApplyChordSeqSettingsTest, TransposeSettingReturnsTheTranspositionToZero) {
    Sequence& seq = seq_->currentSequence();
    seq.Length = 1;
    seq.steps[0].notes[0] = SeqNote{60, 0.5f, 100, 0, 0, false, true};
    seq_->settings().transposeOn.store(true);
    // With the transposition left at 5, the step's note 60 would be scheduled as 65 and the search
    // below would find nothing.
    seq_->setKeyTranspose(5);
    panel_->seqTranspose.setState(!panel_->seqTranspose.state_);
    pass();
    routerTick();
    // The step's note now plays untransposed.
    seq_->playStepNotes(seq_->positions()[0], 0);
    bool found = false;
    scheduler_.forEach([&](const MidiScheduler::Event& e) {
        if (e.kind == MidiEventKind::NoteOn && e.source == SOURCE_SEQUENCER)
            found = found || e.noteNumber() == 60;
    });
    EXPECT_TRUE(found);
}

}  // namespace

namespace {

class ApplySequenceSettingsTest : public MidiSideEngineTest {
  protected:
    // The pass posts; the router's next tick writes the current sequence.
    Sent passAndTick() {
        Sent sent = pass();
        routerTick();
        return sent;
    }
};

// Guards a thread rule: the engine's pass may only post a setting, and the sequence is written in
// the router's tick. Each case therefore checks that the sequence is untouched after the pass and
// changed after the tick.
TEST_F(ApplySequenceSettingsTest, InlineRowsWriteTheCurrentSequenceAtTheRoutersNextTick) {
    PanelState& p = *panel_;
    Sequence& seq = seq_->currentSequence();
    int anyButton = 0;
    engine_->callbacks_.anyButtonCallback_ = [&](BaseElement*) { ++anyButton; };
    struct Case {
        const char* name;
        std::function<void()> change;
        std::function<bool()> written;
        int callbacks;
    };
    // The sequence stores other units than the panel. Swing is twice the distance from 0.5, so
    // 0.75 becomes 0.5 and 0.25 becomes -0.5; Length is one less than the setting, so 64 becomes
    // 63; the root is a note number counted from 60, so 11 becomes 71. The last column is 0 for
    // knobs and 1 for selectors and toggles.
    const std::vector<Case> cases = {
        {"swing 0.75", [&] { p.seqSwing.setValue(1.0f); }, [&] { return seq.Swing == 0.5f; }, 0},
        {"swing 0.25", [&] { p.seqSwing.setValue(0.0f); }, [&] { return seq.Swing == -0.5f; }, 0},
        {"length 64", [&] { p.seqLength.setIntValue(64); }, [&] { return seq.Length == 63; }, 0},
        {"length 1", [&] { p.seqLength.setIntValue(1); }, [&] { return seq.Length == 0; }, 0},
        {"direction", [&] { p.seqDirection.setIndex(3); }, [&] { return seq.Direction == 3; }, 1},
        {"time quant", [&] { p.seqTimeQuant.setIndex(4); },
         [&] { return seq.PostTimeQtzMode == 4; }, 1},
        {"scale", [&] { p.seqScale.setIndex(16); }, [&] { return seq.Scale == 16; }, 1},
        {"root 11", [&] { p.seqRoot.setIndex(11); }, [&] { return seq.ScaleRoot == 71; }, 1},
        {"root 0", [&] { p.seqRoot.setIndex(0); }, [&] { return seq.ScaleRoot == 60; }, 1},
        {"note prob polarity", [&] { p.seqNoteProbRangePolarity.setState(1); },
         [&] { return seq.NoteProbUnipolar; }, 1},
    };
    for (const Case& c : cases) {
        c.change();
        // Cleared after the change but before the pass, so a raised flag can be traced to the pass
        // or to the tick.
        seq.modified = false;
        anyButton = 0;
        const Sent sent = pass();
        EXPECT_TRUE(sent.ui.empty() && sent.router.empty()) << c.name;
        EXPECT_FALSE(seq.modified) << c.name << ": the engine thread wrote the sequence";
        routerTick();
        EXPECT_TRUE(c.written()) << c.name;
        EXPECT_TRUE(seq.modified) << c.name;
        EXPECT_EQ(anyButton, c.callbacks) << c.name;
        seq.modified = false;
        passAndTick();
        EXPECT_FALSE(seq.modified) << c.name << " applied twice";
    }
}

// The settings page copies the sequence into its rows on every show: posting a sequence's own
// values back is no edit (the swing comes back through the knob's curve).
TEST_F(ApplySequenceSettingsTest, ASettingPostedWithTheSequencesOwnValueIsNoEdit) {
    PanelState& p = *panel_;
    Sequence& seq = seq_->currentSequence();
    seq.Length = 31;
    seq.Swing = 0.3f;
    seq.Scale = 2;
    seq.ClockDivType = 1;
    seq.modified = false;
    p.seqLength.setIntValue(32);
    // The inverse of the swing conversion: 0.3 in the sequence is 0.3 * 0.5 + 0.5 = 0.65 on the
    // knob. Likewise the length setting of 32 above stands for the stored 31.
    p.seqSwing.setUnitValue(0.3f * 0.5f + 0.5f);
    p.seqScale.setIndex(2);
    p.seqClockDivType.setIndex(1);
    passAndTick();
    EXPECT_FALSE(seq.modified);
    // Compared exactly: a value that returns from the knob's curve with a rounding error must not
    // replace the stored 0.3.
    EXPECT_EQ(seq.Swing, 0.3f);
    EXPECT_EQ(seq.ClockDivType, 1);
    p.seqScale.setIndex(3);
    passAndTick();
    EXPECT_TRUE(seq.modified);
    EXPECT_EQ(seq.Scale, 3);
}

TEST_F(ApplySequenceSettingsTest, ANewLengthMovesThePlayWindowAtOnce) {
    Sequence& seq = seq_->currentSequence();
    seq.Direction = 0;
    panel_->seqLength.setIntValue(3);
    passAndTick();
    std::vector<int> steps;
    for (const PlayPosition& pos : seq_->positions()) steps.push_back(pos.step);
    // A setting of 3 leaves steps 0 to 2, and the nine positions of the window repeat them without
    // waiting for playback to move on.
    EXPECT_EQ(steps, (std::vector<int>{0, 1, 2, 0, 1, 2, 0, 1, 2}));

    panel_->seqDirection.setIndex(1);  // backward
    passAndTick();
    steps.clear();
    for (const PlayPosition& pos : seq_->positions()) steps.push_back(pos.step);
    // The first position stays at step 0; the ones after it run downwards and wrap from 0 to the
    // new last step, 2.
    EXPECT_EQ(steps, (std::vector<int>{0, 2, 1, 0, 2, 1, 0, 2, 1}));
}

TEST_F(ApplySequenceSettingsTest, DefaultsGestureAndResetReachTheSequencerSettings) {
    PanelState& p = *panel_;
    SequencerSettings& s = seq_->settings();
    int anyButton = 0;
    engine_->callbacks_.anyButtonCallback_ = [&](BaseElement*) { ++anyButton; };

    p.seqDefaultGate.setValue(0.25f);
    // The message value is a 32-bit word, so a float travels as its bit pattern (0.25 is
    // 0x3E800000), while the velocity below goes as a plain integer.
    EXPECT_EQ(pass().ui, Datagrams{ui(23, std::bit_cast<std::uint32_t>(0.25f))});
    EXPECT_EQ(s.defaultGate.load(), 0.25f);

    p.seqDefaultVelocity.setIntValue(127);
    EXPECT_EQ(pass().ui, Datagrams{ui(24, 127)});
    EXPECT_EQ(s.defaultVelocity.load(), 127);

    p.seqGesture.setValue(0.5f);
    EXPECT_TRUE(pass().ui.empty());
    EXPECT_EQ(s.gestureValue.load(), 0.5f);
    EXPECT_EQ(anyButton, 0);

    p.seqResetButton.setState(1);
    pass();
    EXPECT_TRUE(s.resetButton.load());
    p.seqResetButton.setState(0);
    pass();
    EXPECT_FALSE(s.resetButton.load());
    // Two calls, for the press and the release of reset; the three knob changes before them added
    // none.
    EXPECT_EQ(anyButton, 2);
}

TEST_F(ApplySequenceSettingsTest, PostedSettingsCanBeDroppedBeforeTheRouterTakesThem) {
    Sequence& seq = seq_->currentSequence();
    seq.Length = 7;
    seq.modified = false;
    panel_->seqLength.setIntValue(2);
    pass();
    // Must come between the pass that posts and the tick that applies. Without it the tick would
    // turn the setting of 2 into a Length of 1.
    seq_->discardPostedSettings();
    routerTick();
    EXPECT_EQ(seq.Length, 7);
    EXPECT_FALSE(seq.modified);
}

}  // namespace
