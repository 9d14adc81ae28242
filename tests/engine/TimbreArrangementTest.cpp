// Timbre arrangement, voice split and patch recall through the real apply pass on the real
// engine: element changes in, voice counts, voice owners and the note router's words out.
#include <algorithm>
#include <ostream>
#include <vector>

#include "engine/MidiSideLinks.h"
#include "tests/engine/EngineFixture.h"
#include "tests/support/RealTimeScope.h"

namespace {

// The arrangement, the engine's counts, the count elements and the router's single timbre.
struct Split {
    int arrangement, countA, countB, elementA, elementB, single;
    bool operator==(const Split&) const = default;
};

std::ostream& operator<<(std::ostream& os, const Split& s) {
    return os << "{arr " << s.arrangement << ", counts " << s.countA << "/" << s.countB
              << ", elements " << s.elementA << "/" << s.elementB << ", single " << s.single << "}";
}

class ArrangementTest : public EngineTest {
  protected:
    void SetUp() override {
        EngineTest::SetUp();
        engine_->connectMidiSide(
            MidiSideLinks{idleArpeggiator_, idleSequencer_, router_, idleMidiRouter_});
        engine_->callbacks_.finishTimbreChangeCallback_ = [this] { ++timbreChanges_; };
        engine_->callbacks_.anyButtonCallback_ = [this](BaseElement* e) { buttons_.push_back(e); };
        // The recorder itself must not allocate inside the allocation-free passes.
        buttons_.reserve(1024);
        pass();
    }

    void pass() { engine_->applyChangedParameters(); }
    void setCounts(int a, int b) {
        panel_->voiceControlTimbreACount.setIntValue(a);
        panel_->voiceControlTimbreBCount.setIntValue(b);
        pass();
    }
    void press(GlobalBaseToggle& t, unsigned state) {
        t.setState(state);
        pass();
    }
    // Timbre of each voice, 0 or 1.
    std::vector<int> owners() const {
        std::vector<int> out;
        for (const VoiceControlBlock& v : engine_->voices_.voices_) out.push_back(v.owner_);
        return out;
    }

    Split split() const {
        return {engine_->timbreArrangement_,
                engine_->voices_.voiceCountA_,
                engine_->voices_.voiceCountB_,
                panel_->voiceControlTimbreACount.value_,
                panel_->voiceControlTimbreBCount.value_,
                router_.singleTimbre};
    }

    // The note router's arrangement and single timbre as the engine last set them.
    struct RecordingNoteRouter : IdleNoteRouter {
        void setPanelTimbre(int timbre) override { singleTimbre = timbre; }
        void setKeyboardMode(int mode) override { arrangement = mode; }
        int singleTimbre = 0;
        int arrangement = 0;
    };
    RecordingNoteRouter router_;
    IdleArpeggiator idleArpeggiator_;
    IdleSequencer idleSequencer_;
    IdleMidiRouter idleMidiRouter_;
    int timbreChanges_ = 0;
    std::vector<BaseElement*> buttons_;
};

// The arrangement's state table: each button change from each arrangement, and the router's
// word kept equal to the engine's.
TEST_F(ArrangementTest, SplitAndStackButtonsMoveBetweenArrangements) {
    struct Case {
        int from;
        bool splitButton;
        unsigned state;
        int to;
    };
    const Case cases[] = {
        {0, true, 1, 1},  {0, false, 1, 2}, {1, false, 1, 2}, {2, true, 1, 1}, {1, true, 0, 0},
        {2, false, 0, 0}, {1, false, 0, 1}, {2, true, 0, 2},  {1, true, 1, 1}, {0, true, 0, 0},
    };
    for (const Case& c : cases) {
        // Reach the starting arrangement through the buttons themselves.
        press(panel_->timbreSplit, 0);
        press(panel_->timbreStack, 0);
        if (c.from == 1) press(panel_->timbreSplit, 1);
        if (c.from == 2) press(panel_->timbreStack, 1);
        ASSERT_EQ(engine_->timbreArrangement_, c.from);
        GlobalPanelToggle& button = c.splitButton ? panel_->timbreSplit : panel_->timbreStack;
        // A toggle that already has the state notifies nothing: raise the flag by hand.
        button.state_ = static_cast<std::uint8_t>(c.state);
        button.changed_.store(1);
        buttons_.clear();
        pass();
        EXPECT_EQ(engine_->timbreArrangement_, c.to) << c.from << c.splitButton << c.state;
        EXPECT_EQ(router_.arrangement, c.to);
        EXPECT_EQ(buttons_, std::vector<BaseElement*>{&button});
        EXPECT_FALSE(button.isChanged());
    }
}

TEST_F(ArrangementTest, EnteringGivesTheEmptyTimbreAVoiceAndLeavingRestoresTheSplit) {
    ASSERT_EQ(split(), (Split{0, 8, 0, 8, 0, 0}));
    timbreChanges_ = 0;
    press(panel_->timbreSplit, 1);
    EXPECT_EQ(split(), (Split{1, 7, 1, 7, 1, 0}));
    EXPECT_EQ(engine_->arrangementSavedCountA_, 8);
    EXPECT_EQ(engine_->arrangementSavedCountB_, 0);
    EXPECT_EQ(engine_->voiceSplitSaved_, 1);
    EXPECT_EQ(owners(), (std::vector<int>{0, 0, 0, 0, 0, 0, 0, 1}));
    EXPECT_EQ(timbreChanges_, 1);  // two reassignments, one notice
    // The quiet element writes raised no flag: the counts' own steps did not run again.
    EXPECT_FALSE(panel_->voiceControlTimbreACount.isChanged());

    // Switching to the stack keeps the voices; leaving the stack restores 8 and 0.
    press(panel_->timbreStack, 1);
    EXPECT_EQ(split(), (Split{2, 7, 1, 7, 1, 0}));
    press(panel_->timbreSplit, 0);
    EXPECT_EQ(split(), (Split{2, 7, 1, 7, 1, 0}));
    press(panel_->timbreStack, 0);
    EXPECT_EQ(split(), (Split{0, 8, 0, 8, 0, 0}));
    EXPECT_EQ(engine_->voiceSplitSaved_, 0);
    EXPECT_EQ(owners(), std::vector<int>(8, 0));

    // From 0 and 8 the empty timbre is A: 1 and 7, and back.
    setCounts(0, 8);
    press(panel_->timbreStack, 1);
    EXPECT_EQ(split(), (Split{2, 1, 7, 1, 7, 0}));
    // A split with voices on both sides is left alone.
    press(panel_->timbreStack, 0);
    setCounts(5, 3);
    engine_->voiceSplitSaved_ = 0;
    press(panel_->timbreSplit, 1);
    EXPECT_EQ(split(), (Split{1, 5, 3, 5, 3, 0}));
    EXPECT_EQ(engine_->voiceSplitSaved_, 0);
}

TEST_F(ArrangementTest, LeavingWithTimbreBShownAndNoSavedSplitGivesBAllVoices) {
    setCounts(5, 3);
    press(panel_->timbreSplit, 1);
    setCounts(8, 0);  // the player empties B while split
    panel_->displayTimbre_ = TIMBRE_B;
    press(panel_->timbreSplit, 0);
    EXPECT_EQ(split(), (Split{0, 0, 8, 0, 8, 1}));
    EXPECT_EQ(engine_->lastDisplayTimbre_, TIMBRE_B);
}

// The shown timbre takes the notes in the single arrangement, and all voices if it has none.
TEST_F(ArrangementTest, TimbreButtonFollowsTheDisplayedTimbre) {
    panel_->displayTimbre_ = TIMBRE_B;
    timbreChanges_ = 0;
    press(panel_->timbreEditAlpha, 0);
    EXPECT_EQ(split(), (Split{0, 0, 8, 0, 8, 1}));
    EXPECT_EQ(timbreChanges_, 1);

    // Back to A: A has no voices, so it takes them all.
    panel_->displayTimbre_ = TIMBRE_A;
    press(panel_->timbreEditAlpha, 1);
    EXPECT_EQ(split(), (Split{0, 8, 0, 8, 0, 0}));

    // Split: only the followed timbre and the pending change move.
    press(panel_->timbreSplit, 1);
    panel_->displayTimbre_ = TIMBRE_B;
    timbreChanges_ = 0;
    press(panel_->timbreEditAlpha, 0);
    EXPECT_EQ(split(), (Split{1, 7, 1, 7, 1, 0}));
    EXPECT_EQ(engine_->lastDisplayTimbre_, TIMBRE_B);
    EXPECT_EQ(timbreChanges_, 1);

    // Same timbre again, not forced: nothing at all.
    timbreChanges_ = 0;
    press(panel_->timbreEditAlpha, 1);
    EXPECT_EQ(timbreChanges_, 0);
}

TEST_F(ArrangementTest, VoiceCountsClampEachOtherAndNotifyOnce) {
    setCounts(8, 0);
    timbreChanges_ = 0;
    // Both changed in one pass, summing to more than 8: the coupling makes B decide.
    panel_->voiceControlTimbreACount.setIntValue(6);
    panel_->voiceControlTimbreBCount.setIntValue(4);
    pass();
    EXPECT_EQ(engine_->voices_.voiceCountA_, 4);
    EXPECT_EQ(engine_->voices_.voiceCountB_, 4);
    EXPECT_EQ(panel_->voiceControlTimbreACount.value_, 4);
    EXPECT_EQ(owners(), (std::vector<int>{0, 0, 0, 0, 1, 1, 1, 1}));
    EXPECT_EQ(timbreChanges_, 1);
    pass();
    EXPECT_EQ(timbreChanges_, 1);
    // A count edit while a split is kept drops the kept split.
    setCounts(8, 0);
    press(panel_->timbreSplit, 1);
    setCounts(6, 2);
    EXPECT_EQ(engine_->voiceSplitSaved_, 0);
    press(panel_->timbreSplit, 0);
    EXPECT_EQ(split(), (Split{0, 6, 2, 6, 2, 0}));
}

TEST_F(ArrangementTest, BothCountsInOnePassLeaveEveryVoiceWithItsTimbre) {
    // From every split to every other, both counts raised together: A's count may move B's,
    // and B's step must still hand the voices over whenever the counts differ from A's step.
    const int counts[] = {8, 6, 4, 2, 0};
    for (int from : counts) {
        for (int to : counts) {
            setCounts(from, ENGINE_VOICES - from);
            panel_->voiceControlTimbreACount.setIntValue(to);
            panel_->voiceControlTimbreBCount.setIntValue(ENGINE_VOICES - to);
            panel_->voiceControlTimbreACount.changed_.store(1);
            panel_->voiceControlTimbreBCount.changed_.store(1);
            pass();
            std::vector<int> expected(ENGINE_VOICES, 1);
            std::fill_n(expected.begin(), to, 0);
            EXPECT_EQ(owners(), expected) << from << " -> " << to;
            EXPECT_EQ(engine_->voices_.voiceCountA_, to) << from << " -> " << to;
            EXPECT_EQ(engine_->voices_.voiceCountB_, ENGINE_VOICES - to) << from << " -> " << to;
        }
    }
}

TEST_F(ArrangementTest, DynamicAllocationOffReassignsTheSplit) {
    press(panel_->voiceControlDynamicVoiceAllocation, 1);
    EXPECT_EQ(engine_->dynamicVoiceAllocation_, 1);
    EXPECT_EQ(engine_->voices_.timbreA_.dynamicVoiceAllocation_, 1);
    EXPECT_EQ(engine_->voices_.timbreB_.dynamicVoiceAllocation_, 1);
    EXPECT_EQ(engine_->voices_.voiceAllocator_.dynamicVoiceAllocation_, 1);
    // With dynamic allocation the split moves no voice.
    setCounts(4, 4);
    EXPECT_EQ(owners(), std::vector<int>(8, 0));
    press(panel_->voiceControlDynamicVoiceAllocation, 0);
    EXPECT_EQ(engine_->voices_.voiceAllocator_.dynamicVoiceAllocation_, 0);
    EXPECT_EQ(owners(), (std::vector<int>{0, 0, 0, 0, 1, 1, 1, 1}));
}

TEST_F(ArrangementTest, PatchRecallRestoresTheStoredViewAndRestsTheWheels) {
    // Panel mode on, wheels away from rest, the engine following A with counts 8 and 0.
    press(panel_->panelButton, 1);
    ASSERT_EQ(engine_->panelModeOn_, 1);
    for (PanelKnob* w : {&panel_->pitchWheel, &panel_->modWheel}) {
        w->valueA_ = 0.9f;
        w->valueB_ = 0.9f;
        w->offsetA_ = 0.05f;
        w->offsetB_ = 0.05f;
    }
    int notified = 0;
    panel_->changedElementCallback_ = [&](BaseElement* e) {
        notified += e == &panel_->pitchWheel || e == &panel_->modWheel ? 1 : 0;
    };
    panel_->savedDisplayTimbre.state_ = 1;
    panel_->savedLinkedEdit.state_ = 1;
    buttons_.clear();
    press(panel_->recallSignal1, panel_->recallSignal1.state_ != 0 ? 0 : 1);

    EXPECT_EQ(buttons_.front(), &panel_->recallSignal1);
    EXPECT_EQ(engine_->panelModeOn_, 0);
    EXPECT_EQ(panel_->panelButton.state_, 0);
    EXPECT_EQ(panel_->panelButton.float_, 0.0f);
    EXPECT_FALSE(panel_->panelButton.isChanged());  // applied by its own step, last in the pass
    EXPECT_EQ(panel_->displayTimbre_, TIMBRE_B);
    EXPECT_TRUE(panel_->linkedEdit_);
    EXPECT_EQ(split(), (Split{0, 0, 8, 0, 8, 1}));
    // 0 units: the pitch wheel's centre, the modulation wheel's bottom; one notice each.
    EXPECT_FLOAT_EQ(panel_->pitchWheel.valueA_, 0.5f);
    EXPECT_FLOAT_EQ(panel_->pitchWheel.valueB_, 0.5f);
    EXPECT_FLOAT_EQ(panel_->modWheel.valueA_, 0.0f);
    EXPECT_FLOAT_EQ(panel_->modWheel.valueB_, 0.0f);
    for (PanelKnob* w : {&panel_->pitchWheel, &panel_->modWheel}) {
        EXPECT_EQ(w->offsetA_, 0.0f);
        EXPECT_EQ(w->offsetB_, 0.0f);
        EXPECT_EQ(w->forceUpdate_, 1);
    }
    EXPECT_EQ(notified, 2);
}

TEST_F(ArrangementTest, PatchRecallDropsAKeptSplit) {
    press(panel_->timbreSplit, 1);
    ASSERT_EQ(engine_->voiceSplitSaved_, 1);
    press(panel_->recallSignal1, 1);
    EXPECT_EQ(engine_->voiceSplitSaved_, 0);
    press(panel_->timbreSplit, 0);
    EXPECT_EQ(split(), (Split{0, 7, 1, 7, 1, 0}));
}

// The recall, the arrangement and the counts of a stored patch, recalled into both timbres and
// applied in one pass, end where applying each recalled element in its own pass ends, in the
// pass's order and with the recall signals last, as the recall itself flips them. The stored
// patches are those the instrument stores: in an arrangement both timbres have voices.
TEST_F(ArrangementTest, WholePatchRecallInOnePassEqualsElementByElement) {
    struct Stored {
        unsigned split, stack;
        int countA, countB;
        unsigned display, linked, dynamic;
    };
    const Stored patches[] = {
        {1, 0, 7, 1, 0, 0, 0}, {0, 1, 1, 7, 1, 1, 1}, {0, 0, 0, 8, 0, 0, 0},
        {0, 0, 3, 5, 1, 0, 1}, {1, 0, 6, 2, 1, 1, 0}, {0, 0, 8, 0, 1, 0, 0},
    };
    constexpr int SLOT = 40;
    constexpr int START = 41;
    PanelState& p = *panel_;
    auto store = [&p](const Stored& s, int slot) {
        p.timbreSplit.setState(s.split);
        p.timbreStack.setState(s.stack);
        p.voiceControlTimbreACount.setIntValue(s.countA);
        p.voiceControlTimbreBCount.setIntValue(s.countB);
        p.savedDisplayTimbre.setState(s.display);
        p.savedLinkedEdit.setState(s.linked);
        p.voiceControlDynamicVoiceAllocation.setState(s.dynamic);
        p.filter1Cutoff.setUnitValue(TIMBRE_A, 0.1f * static_cast<float>(s.countA));
        p.filter1Cutoff.setUnitValue(TIMBRE_B, 0.1f * static_cast<float>(s.countB));
        ASSERT_TRUE(p.storeCurrentToSlot(slot));
    };
    auto state = [this] {
        std::vector<float> out;
        const Split s = split();
        // The router's single timbre takes notes only in the single arrangement.
        const int single = s.arrangement == 0 ? s.single : -1;
        for (int v : {s.arrangement, s.countA, s.countB, s.elementA, s.elementB, single,
                      router_.arrangement, panel_->displayTimbre_.load(),
                      static_cast<int>(panel_->linkedEdit_.load()),
                      static_cast<int>(engine_->dynamicVoiceAllocation_),
                      static_cast<int>(engine_->voiceSplitSaved_)})
            out.push_back(static_cast<float>(v));
        for (int v : owners()) out.push_back(static_cast<float>(v));
        for (int t = 0; t < 2; ++t)
            out.push_back(engine_->voices_.group(t).settings_.filter1Cutoff_);
        return out;
    };
    auto restart = [&] {
        p.recallSlotToTimbre(START, TIMBRE_BOTH);
        pass();
        pass();
    };
    // The elements with a step in the arrangement group, in the pass's order.
    const std::vector<GlobalElement*> group = {
        &p.timbreSplit, &p.timbreStack, &p.voiceControlTimbreACount, &p.voiceControlTimbreBCount,
        &p.voiceControlDynamicVoiceAllocation};
    store({0, 0, 8, 0, 0, 0, 0}, START);

    for (const Stored& patch : patches) {
        store(patch, SLOT);
        restart();
        p.recallSlotToTimbre(SLOT, TIMBRE_BOTH);
        pass();
        const std::vector<float> together = state();

        restart();
        for (BaseElement* e : p.patchKeys_.timbreKeyedElements_)
            for (int t = 0; t < 2; ++t) {
                static_cast<PerTimbreElement*>(e)->recallSlot(SLOT, t);
                pass();
            }
        for (BaseElement* e : p.patchKeys_.globalKeyedElements_) {
            if (std::find(group.begin(), group.end(), e) != group.end()) continue;
            static_cast<GlobalElement*>(e)->recallSlot(SLOT);
            pass();
        }
        for (GlobalElement* e : group) {
            e->recallSlot(SLOT);
            pass();
        }
        press(p.recallSignal1, p.recallSignal1.state_ != 0 ? 0 : 1);
        press(p.recallSignal2, p.recallSignal2.state_ != 0 ? 0 : 1);
        EXPECT_EQ(state(), together)
            << patch.split << patch.stack << patch.countA << patch.countB << patch.display;
    }
}

TEST_F(ArrangementTest, ArrangementPassAllocatesNothing) {
    panel_->displayTimbre_ = TIMBRE_B;
    panel_->timbreSplit.setState(1);
    panel_->recallSignal1.setState(1);
    panel_->voiceControlDynamicVoiceAllocation.setState(1);
    testsupport::RealTimeScope scope;
    pass();
    panel_->timbreSplit.setState(0);
    panel_->timbreEditAlpha.changed_.store(1);
    pass();
    EXPECT_TRUE(scope.clean()) << scope.describe();
}

// Split while eight notes sound on timbre A: the voice handed to B is released, the others
// play on; the stack keeps the voices; a count edit moves voices away from A while they sound.
TEST_F(ArrangementTest, ArrangementAndCountsChangeWhileNotesSound) {
    playableTimbres();
    start();
    holdKeys(40, 8);
    ASSERT_EQ(soundingVoices(), 0xffu);
    auto settle = [this] {
        for (int i = 0; i < 40; ++i) period();
    };
    timbreChanges_ = 0;
    panel_->timbreSplit.setState(1);
    settle();
    EXPECT_EQ(split(), (Split{1, 7, 1, 7, 1, 0}));
    EXPECT_EQ(engine_->voices_.voices_[7].owner_, 1);
    EXPECT_EQ(soundingVoices(), 0x7fu);
    EXPECT_EQ(timbreChanges_, 1);

    panel_->timbreStack.setState(1);
    settle();
    EXPECT_EQ(router_.arrangement, 2);
    EXPECT_EQ(soundingVoices(), 0x7fu);

    panel_->voiceControlTimbreACount.setIntValue(4);
    settle();
    EXPECT_EQ(split(), (Split{2, 4, 4, 4, 4, 0}));
    EXPECT_EQ(soundingVoices(), 0x0fu);
    EXPECT_EQ(owners(), (std::vector<int>{0, 0, 0, 0, 1, 1, 1, 1}));

    // Leaving the stack: the counts were edited meanwhile, so they stand.
    panel_->timbreStack.setState(0);
    panel_->timbreSplit.setState(0);
    settle();
    EXPECT_EQ(split(), (Split{0, 4, 4, 4, 4, 0}));
    EXPECT_EQ(soundingVoices(), 0x0fu);
}

}  // namespace
