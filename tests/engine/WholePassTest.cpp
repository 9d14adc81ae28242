// The whole parameter-apply pass with every element announced at once: each element is either
// applied by a step of the pass or one of the elements the pass leaves to their own readers.
#include <algorithm>
#include <cstring>
#include <random>
#include <string>
#include <string_view>
#include <vector>

#include "elements/catalogue/CatalogueRow.h"
#include "tests/engine/MidiSideRig.h"
#include "tests/support/RealTimeScope.h"

namespace {

// Elements the pass does not visit, by why nobody needs it to. A name ending in '*' stands for
// every element whose name starts with the rest.
struct NotApplied {
    // A leading '*' works too and matches by ending. Use a star at one end only, since the rest of
    // the name is compared literally.
    std::string_view name;
    const char* why;
};
// A row here has two effects: the element may stay raised after the pass, and randomised() leaves
// it out of the equivalence test.
constexpr NotApplied NOT_APPLIED[] = {
    {"*DefaultAssignPolarity", "read by the assign buttons when pressed"},
    {"savedDisplayTimbre", "read by the recall handler"},
    {"savedLinkedEdit", "read by the recall handler"},
    {"timbreEditBeta", "the edit switch is applied once, through timbreEditAlpha"},
    {"shiftButton", "read by the panel pass and the screens"},
    {"programmerPage", "read by the screens"},
    {"expressionPedal", "a modulation source read every period"},
    {"aftertouchOut", "the pressure sensor's knob, read by the hardware-input read"},
    {"unnamedKnobA", "the value pop-up's spare knob"},
    {"midiClockOffsetBpm", "read by the MIDI router"},
    {"seqGateProb", "the step page writes the steps itself"},
    {"seqVelocityProb", "the step page writes the steps itself"},
    {"seqGateLengthProb", "the step page writes the steps itself"},
    {"seqNoteProb", "the step page writes the steps itself"},
    {"seqVelocityProbRange", "the step page writes the steps itself"},
    {"seqGateLengthProbRange", "the step page writes the steps itself"},
    {"seqNoteProbRange", "the step page writes the steps itself"},
    {"seqFollow", "read by the sequence screens"},
    {"seqChainLength", "the chain page writes the bank itself"},
    {"seqParamLaneValue*", "the parameter-recording screen writes the steps itself"},
    {"stepEncoder*", "the step page's data-entry elements"},
    {"nameCharacter*", "the name editor's characters"},
    {"arrangeA*", "the arrangement editor's cells"},
    {"arrangeB*", "the arrangement editor's cells"},
    {"manualCalValue", "taken by the calibration cycle"},
    {"cvCalEncoder", "taken by the calibration cycle"},
};

bool notApplied(std::string_view name) {
    // Names must not be empty, because front() and back() need a character. "stepEncoder*" is cut
    // to "stepEncoder" and tested as a prefix, while "*DefaultAssignPolarity" is tested as a
    // suffix.
    return std::any_of(std::begin(NOT_APPLIED), std::end(NOT_APPLIED), [&](const NotApplied& n) {
        if (n.name.front() == '*') return name.ends_with(n.name.substr(1));
        if (n.name.back() == '*') return name.starts_with(n.name.substr(0, n.name.size() - 1));
        return name == n.name;
    });
}

class WholePassTest : public MidiSideEngineTest {
  protected:
    // Announces the elements without changing their values, so the pass applies whatever they
    // currently hold.
    void raiseEveryFlag() {
        for (PerTimbreElement* e : panel_->perTimbreElements_) e->markBothChanged();
        for (GlobalElement* e : panel_->globalElements_) e->changed_.store(1);
    }
    std::string nameOf(const BaseElement* e) const {
        const catalogue::CatalogueRow* row = panel_->rowOf(e);
        // The placeholder matches no row of NOT_APPLIED, so an element without a name that stays
        // raised is reported as missing instead of being excused.
        return row != nullptr && row->name != nullptr ? row->name : "(unnamed)";
    }
    // Names of the elements whose flags are still up.
    std::vector<std::string> stillRaised() const {
        std::vector<std::string> out;
        // A per-timbre element is listed once even when both of its flags are up; the test below
        // requires each excused name to occur exactly once.
        for (PerTimbreElement* e : panel_->perTimbreElements_)
            if (e->changedA_.load() != 0 || e->changedB_.load() != 0) out.push_back(nameOf(e));
        for (GlobalElement* e : panel_->globalElements_)
            if (e->changed_.load() != 0) out.push_back(nameOf(e));
        return out;
    }
};

TEST_F(WholePassTest, EveryElementIsAppliedOrDeliberatelyLeftToItsReader) {
    raiseEveryFlag();
    pass();
    // The polarity rule re-raises the pedal, which the pass visited earlier: the next pass
    // takes it.
    pass();
    std::vector<std::string> missing;
    std::vector<std::string> left;
    for (const std::string& name : stillRaised())
        (notApplied(name) ? left : missing).push_back(name);
    EXPECT_TRUE(missing.empty()) << "raised after the pass: " << ::testing::PrintToString(missing);
    // Each entry of the table is still announced, so an element that gains a step leaves it.
    for (const NotApplied& n : NOT_APPLIED)
        EXPECT_TRUE(std::any_of(left.begin(), left.end(), [&](const std::string& name) {
            return notApplied(name) &&
                   (n.name.find('*') != std::string_view::npos || name == n.name);
        })) << n.name;
    // Fails when two raised elements share an excused name, since one row would then cover both.
    for (const std::string& name : left)
        EXPECT_TRUE(std::count(left.begin(), left.end(), name) == 1) << name;
}

// The settings-like global elements given random values, applied all in one pass or one per
// pass, leave the engine and the MIDI side in the same state and send the same datagrams.
// Left out: buttons (events, tested on their own), the recall signals, the pairs a coupling
// keeps apart (given values that need no coupling), and the elements the pass does not apply.
class WholePassEquivalenceTest : public WholePassTest {
  protected:
    bool randomised(GlobalElement* e) const {
        const catalogue::CatalogueRow* row = panel_->rowOf(e);
        if (row == nullptr || row->name == nullptr || notApplied(row->name)) return false;
        using C = catalogue::ElementClass;
        // Toggles are recognised by their class, the other exclusions by name, so a new coupled
        // pair needs its own name test below.
        if (row->elementClass == C::GlobalPanelToggle ||
            row->elementClass == C::GlobalLatchingPanelToggle)
            return false;
        const std::string_view name = row->name;
        return !name.starts_with("recallSignal") && !name.ends_with("Count") &&
               !name.starts_with("arpPatternLeapfrog") && !name.ends_with("LowLimit") &&
               !name.ends_with("HighLimit");
    }
    std::vector<GlobalElement*> settings() const {
        std::vector<GlobalElement*> out;
        for (GlobalElement* e : panel_->globalElements_)
            if (randomised(e)) out.push_back(e);
        return out;
    }
    // Values are dealt out in the order of settings(), so the same seed gives each element the
    // same value in both runs.
    void setValues(unsigned seed) {
        std::mt19937 random(seed);
        std::uniform_real_distribution<float> unit(0.0f, 1.0f);
        for (GlobalElement* e : settings()) e->setValue(unit(random));
        // The two counts add up to 8: seed 12 gives 12 % 9 = 3 and 5, seed 7 gives 7 and 1.
        panel_->voiceControlTimbreACount.setIntValue(static_cast<int>(seed % 9));
        panel_->voiceControlTimbreBCount.setIntValue(8 - static_cast<int>(seed % 9));
        // Forward is kept two above backward: seed 5 gives 2 back and 4 forward.
        panel_->arpPatternLeapfrogBw.setIntValue(static_cast<int>(seed % 3));
        panel_->arpPatternLeapfrogFw.setIntValue(static_cast<int>(seed % 3) + 2);
    }
    // Afterwards nothing is announced, so the next pass sees only the flags the test raises
    // itself.
    void clearFlags() {
        for (GlobalElement* e : panel_->globalElements_) e->clearChanged();
        for (PerTimbreElement* e : panel_->perTimbreElements_) {
            e->changedA_.store(0);
            e->changedB_.store(0);
        }
    }
    // From the state `from` left, the values of `to`: in one pass or one element per pass.
    struct Outcome {
        std::vector<std::uint8_t> state;
        std::vector<midiside::Bytes> ui;
        std::vector<midiside::Bytes> router;
    };
    // Both modes run on the same engine one after the other, so each call must first bring it to a
    // common start. All flags are raised for `from`, and the second pass takes what the first one
    // raised again.
    Outcome apply(unsigned from, unsigned to, bool together) {
        setValues(from);
        raiseEveryFlag();
        pass();
        pass();
        // Lets the router take in the starting state before its records are emptied, so that only
        // the change to `to` is compared.
        routerTick();
        midiRouter_.tempos.clear();
        midiRouter_.panics = 0;
        clearFlags();
        setValues(to);
        // Drops any announcement made by setting the values. From here the test decides which
        // element goes up in which pass; the counts and leapfrog values have changed too, but it
        // raises no flag for them.
        clearFlags();
        Outcome out;
        auto record = [&](Sent sent) {
            out.ui.insert(out.ui.end(), sent.ui.begin(), sent.ui.end());
            out.router.insert(out.router.end(), sent.router.begin(), sent.router.end());
        };
        if (together) {
            for (GlobalElement* e : settings()) e->changed_.store(1);
            record(pass());
        } else {
            // All values of `to` are already in place and only the announcements are spread out,
            // so an early pass can read a later element's new value before that element is
            // announced.
            for (GlobalElement* e : settings()) {
                e->changed_.store(1);
                record(pass());
            }
        }
        record(pass());  // what a pass raised again on an element it had visited
        routerTick();
        // The two modes may send in a different order, so order is ignored. Duplicates survive the
        // sort: a datagram sent twice in one mode and once in the other still fails.
        std::sort(out.ui.begin(), out.ui.end());
        std::sort(out.router.begin(), out.router.end());
        out.state = snapshot();
        return out;
    }
    // Copies the object's raw bytes, so floats are compared bit for bit and 0.0 differs from -0.0.
    // Pass types that hold their values directly: a container would add its pointers, not its
    // contents.
    template <class T>
    static void bytesOf(std::vector<std::uint8_t>& out, const T& object) {
        const auto* p = reinterpret_cast<const std::uint8_t*>(&object);
        out.insert(out.end(), p, p + sizeof(T));
    }
    // Flattens the state that the settings reach into one byte string. A new setting that lands in
    // another field has to be added here, or a difference in it goes unnoticed.
    std::vector<std::uint8_t> snapshot() {
        std::vector<std::uint8_t> out;
        const PylonSoundengine& e = *engine_;
        // A braced list in a range-for needs a single element type, so floats, bytes and integers
        // are gathered in separate loops.
        for (float f : {e.clockInPpqn_, e.tempo_, e.outputUnmuteGain_, e.globalTuneSetting_,
                        e.delayTimeLeft_, e.delayTimeRight_, e.delayFeedbackAmount_,
                        e.delayDiffusionAmount_, e.delayDiffusionModAmount_, e.delayDiffusionTime_,
                        e.delayFilterAmount_, e.delayMultiTapAmount_, e.delayMixAmount_,
                        e.delaySendAmount_, e.outputLowCut_.load()})
            bytesOf(out, f);
        for (std::uint8_t b : {e.delayMainOutOn_, e.delayHeadphoneOutOn_, e.sharedPotsGlobal_,
                               e.dynamicVoiceAllocation_})
            out.push_back(b);
        bytesOf(out, e.delayParameters_);
        bytesOf(out, e.delayInputs_);
        // Only where each slew is heading is compared, not how far it has got.
        for (const auto& slew : e.output_.outputSlews_) bytesOf(out, slew.target_);
        const VoiceSection& v = e.voices_;
        bytesOf(out, v.voiceCountA_);
        bytesOf(out, v.voiceCountB_);
        bytesOf(out, v.globalLfo1_);
        bytesOf(out, v.globalLfo2_);
        bytesOf(out, v.globalEnv1_);
        bytesOf(out, v.globalEnv2_);
        for (const TimbreVoiceGroup* g : {&v.timbreA_, &v.timbreB_}) {
            bytesOf(out, g->settings_);
            for (std::uint8_t b :
                 {g->triggersGlobalEnvelope1_, g->triggersGlobalEnvelope2_,
                  g->triggersGlobalRandom1_, g->triggersGlobalRandom2_, g->delayOn_})
                out.push_back(b);
        }
        bytesOf(out, arp_.settings());
        bytesOf(out, seq_->settings());
        const Sequence& s = seq_->currentSequence();
        for (std::int32_t n :
             {s.Length, s.Direction, s.Scale, s.ScaleRoot, s.PostTimeQtzMode, s.ClockDivType})
            bytesOf(out, n);
        bytesOf(out, s.Swing);
        bytesOf(out, s.ClockDiv);
        out.push_back(s.NoteProbUnipolar ? 1 : 0);
        // Unlike the datagrams, the tempos are compared in the order they arrived. Their number
        // also sets the length of the snapshot.
        for (float t : midiRouter_.tempos) bytesOf(out, t);
        bytesOf(out, midiRouter_.panics);
        return out;
    }
};

TEST_F(WholePassEquivalenceTest, OnePassEqualsOneElementAtATime) {
    // Timbre A's count goes from 1 to 2, from 7 to 3 and from 3 to 5, so it both grows and
    // shrinks. The first pair is spelled out because the bare braces after it give the compiler no
    // type to deduce.
    for (const auto& [from, to] : {std::pair{1u, 2u}, {7u, 3u}, {12u, 5u}}) {
        const Outcome together = apply(from, to, true);
        const Outcome single = apply(from, to, false);
        EXPECT_EQ(together.ui, single.ui) << from << " -> " << to;
        EXPECT_EQ(together.router, single.router) << from << " -> " << to;
        // Stops at a length mismatch, before the contents are compared.
        ASSERT_EQ(together.state.size(), single.state.size());
        EXPECT_TRUE(together.state == single.state) << from << " -> " << to;
        // Guards against a hollow success, where both modes send nothing and therefore agree.
        EXPECT_GT(together.ui.size(), 10u) << "the values changed settings";
    }
}

TEST_F(WholePassTest, EveryFlagRaisedWithTheMidiSideConnectedAllocatesNothing) {
    raiseEveryFlag();
    midiRouter_.tempos.reserve(4);  // the stand-in's record, not the pass
    // Watching starts here, after the flags are raised and the record has its space, so that
    // preparation is not counted.
    testsupport::RealTimeScope scope;
    // Called directly instead of through pass(), which also hands back the datagrams sent and
    // would bring its own collecting into the measured stretch.
    engine_->applyChangedParameters();
    EXPECT_TRUE(scope.clean()) << scope.describe();
}

}  // namespace
