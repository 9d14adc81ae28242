// The whole parameter-apply pass with every element announced at once: each element is either
// applied by a step of the pass or one of the elements the pass leaves to their own readers.
#include <algorithm>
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
    std::string_view name;
    const char* why;
};
constexpr NotApplied NOT_APPLIED[] = {
    {"*DefaultAssignPolarity", "read by the assign buttons when pressed"},
    {"lfo1Invert", "read by the LFO step"},
    {"lfo2Invert", "read by the LFO step"},
    {"lfo1RandomRateKnobBehavior", "read by the LFO step"},
    {"lfo2RandomRateKnobBehavior", "read by the LFO step"},
    {"savedDisplayTimbre", "read by the recall handler"},
    {"savedLinkedEdit", "read by the recall handler"},
    {"timbreEditBeta", "the edit switch is applied once, through timbreEditAlpha"},
    {"shiftButton", "read by the panel pass and the screens"},
    {"programmerPage", "read by the screens"},
    {"expressionPedal", "a modulation source read every period"},
    {"aftertouchOut", "a modulation source read every period"},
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
    {"seqChainEntry*", "the chain page writes the bank itself"},
    {"stepEncoder*", "the step page's data-entry elements"},
    {"nameCharacter*", "the name editor's characters"},
    {"arrangeA*", "the arrangement editor's cells"},
    {"arrangeB*", "the arrangement editor's cells"},
    {"manualCalValue", "taken by the calibration cycle"},
    {"cvCalEncoder", "taken by the calibration cycle"},
};

bool notApplied(std::string_view name) {
    return std::any_of(std::begin(NOT_APPLIED), std::end(NOT_APPLIED), [&](const NotApplied& n) {
        if (n.name.front() == '*') return name.ends_with(n.name.substr(1));
        if (n.name.back() == '*') return name.starts_with(n.name.substr(0, n.name.size() - 1));
        return name == n.name;
    });
}

class WholePassTest : public MidiSideEngineTest {
  protected:
    void raiseEveryFlag() {
        for (PerTimbreElement* e : panel_->perTimbreElements_) e->markBothChanged();
        for (GlobalElement* e : panel_->globalElements_) e->changed_.store(1);
    }
    std::string nameOf(const BaseElement* e) const {
        const catalogue::CatalogueRow* row = panel_->rowOf(e);
        return row != nullptr && row->name != nullptr ? row->name : "(unnamed)";
    }
    // Names of the elements whose flags are still up.
    std::vector<std::string> stillRaised() const {
        std::vector<std::string> out;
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
    for (const std::string& name : left)
        EXPECT_TRUE(std::count(left.begin(), left.end(), name) == 1) << name;
}

TEST_F(WholePassTest, EveryFlagRaisedWithTheMidiSideConnectedAllocatesNothing) {
    raiseEveryFlag();
    midiRouter_.tempos.reserve(4);  // the stand-in's record, not the pass
    testsupport::RealTimeScope scope;
    engine_->applyChangedParameters();
    EXPECT_TRUE(scope.clean()) << scope.describe();
}

}  // namespace
