// The bring-up's first push (the pass run with settings reports off) hands every element's
// value to the engine; an element whose change asks for an action has its mark taken there
// without the action. The same mark in a later pass is a request and runs it.
#include <functional>
#include <string>
#include <vector>

#include "tests/engine/MidiSideRig.h"

namespace {

class FirstPushApplyTest : public MidiSideEngineTest {
  protected:
    void SetUp() override {
        MidiSideEngineTest::SetUp();
        engine_->callbacks_.anyButtonCallback_ = [this](BaseElement* e) { pressed_.push_back(e); };
    }
    // The pass as the bring-up runs it.
    Sent firstPush() {
        engine_->channels_.reportSettings_ = false;
        Sent sent = pass();
        engine_->channels_.reportSettings_ = true;
        return sent;
    }
    bool pressed(const BaseElement* e) const {
        for (const BaseElement* p : pressed_)
            if (p == e) return true;
        return false;
    }

    std::vector<BaseElement*> pressed_;
};

// Every element whose change is a request: clear, learn, assign, start, record, step, panic,
// the delay's clear, the screens' buttons, PANEL, TAP TEMPO.
std::vector<GlobalElement*> requestElements(PanelState& p) {
    // clang-format off
    std::vector<GlobalElement*> out = {
        &p.chordFlag2, &p.chordFlag3, &p.chordFlag4, &p.chordFlag5, &p.chordFlag6,
        &p.seqPlayButton, &p.seqRecButton, &p.seqAdvButton, &p.midiPanic, &p.recallSignal2,
        &p.enterButton, &p.saveButton, &p.copyButton,
        &p.midiButton, &p.cvButton, &p.menuButton, &p.tuningButton,
        &p.soft0Button, &p.soft1Button, &p.soft2Button, &p.soft3Button,
        &p.pageUpButton, &p.pageDownButton, &p.panelCompareButton, &p.panelInitButton,
        &p.backButton, &p.chordLearnButton,
        &p.progBankButton, &p.progPatchButton, &p.progModMapButton, &p.progArpButton,
        &p.progSeqButton, &p.progStepButton,
        &p.lfo1MoreButton, &p.lfo2MoreButton, &p.pitchLfoMoreButton, &p.modOscMoreButton,
        &p.osc1MoreButton, &p.osc2MoreButton, &p.assignMoreButton, &p.clockMoreButton,
        &p.mixerMoreButton, &p.arpMoreButton, &p.seqMoreButton, &p.filtersMoreButton,
        &p.filterEgMoreButton, &p.ampEgMoreButton, &p.voiceControlMoreButton,
        &p.chordMoreButton, &p.vcaMoreButton, &p.delayMoreButton, &p.outputMoreButton,
        &p.lfo1AssignButton, &p.lfo2AssignButton, &p.pitchLfoAssignButton,
        &p.filterEgAssignButton, &p.ampEgAssignButton, &p.assignModKbButton,
        &p.assignModVelButton, &p.assignModAfterPressureButton, &p.assignModMacroButton,
        &p.assignModModWheelButton, &p.assignModExpButton, &p.gLfo1AssignButton,
        &p.gLfo2AssignButton, &p.gEg1AssignButton, &p.gEg2AssignButton,
        &p.panelButton, &p.tapTempoButton,
    };
    // clang-format on
    for (GlobalPanelToggle& b : p.stepButton) out.push_back(&b);
    return out;
}

TEST_F(FirstPushApplyTest, TheFirstPushTakesEveryRequestWithoutRunningIt) {
    const std::vector<GlobalElement*> requests = requestElements(*panel_);
    for (GlobalElement* e : requests) e->changed_.store(1);
    firstPush();
    for (GlobalElement* e : requests) {
        const std::string name = panel_->rowOf(e)->name;
        EXPECT_FALSE(pressed(e)) << name << " ran";
        EXPECT_FALSE(e->isChanged()) << name << " kept its mark";
    }
    // A later pass: the same marks are the player's requests.
    for (GlobalElement* e : requests) e->changed_.store(1);
    pass();
    for (GlobalElement* e : requests) EXPECT_TRUE(pressed(e)) << panel_->rowOf(e)->name;
}

// What the requests would have done: the current key map cleared and saved, key assignment
// armed, a panic, the delay cleared, the sequencer started.
TEST_F(FirstPushApplyTest, TheFirstPushClearsNoKeyMapAndStartsNothing) {
    int saves = 0;
    chords_.saveCurrentKeyMapCallback_ = [&] { ++saves; };
    chords_.keyMapToWrite(0).entries_[60].count_ = 3;
    chords_.keyMapToWrite(0).entries_[60].intervals_[1] = 4;
    chords_.selectKeyMap(0);
    engine_->modulation_.delayClearRequest_.store(false);
    const auto effects = [&] {
        std::vector<std::string> ran;
        if (saves != 0) ran.push_back("key map saved");
        if (chords_.keyMap(0).entries_[60].count_ != 3) ran.push_back("key map cleared");
        if (chords_.learnArmed()) ran.push_back("key assignment armed");
        if (midiRouter_.panics != 0) ran.push_back("panic");
        if (engine_->modulation_.delayClearRequest_.load()) ran.push_back("delay cleared");
        return ran;
    };
    PanelState& p = *panel_;
    // chordFlag5 (end key assignment) stays down, so an armed assignment would show.
    const std::vector<GlobalElement*> marked = {&p.chordFlag4, &p.chordFlag6, &p.midiPanic,
                                                &p.recallSignal2, &p.seqPlayButton};
    for (GlobalElement* e : marked) e->changed_.store(1);
    const Sent sent = firstPush();
    EXPECT_EQ(effects(), std::vector<std::string>{});
    EXPECT_EQ(sent.router, std::vector<midiside::Bytes>{}) << "no start asked of the router";

    for (GlobalElement* e : marked) e->changed_.store(1);
    const Sent later = pass();
    EXPECT_EQ(effects(),
              (std::vector<std::string>{"key map saved", "key map cleared", "key assignment armed",
                                        "panic", "delay cleared"}));
    EXPECT_EQ(later.router, std::vector<midiside::Bytes>{midiside::router(3, 0)});
}

}  // namespace
