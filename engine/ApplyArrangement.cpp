#include "engine/ApplyArrangement.h"

#include "elements/PanelState.h"
#include "engine/ApplyFrame.h"

namespace apply_steps {
namespace {

// The split and stack buttons: own is the arrangement the button stands for.
void arrangementButton(ApplyContext& context, GlobalPanelToggle& button, int own) {
    PylonSoundengine& e = context.engine;
    onChange(e, button, true, [&] {
        if (button.state_ != 0) {
            if (e.timbreArrangement_ == own) return;
            e.timbreArrangement_ = own;
            e.noteRouter().setKeyboardMode(own);
            e.ensureBothTimbresHaveVoices();
        } else if (e.timbreArrangement_ == own) {
            e.leaveArrangement();
        }
    });
}

// The counts the voices were last reassigned with in this step.
struct Reassigned {
    int a = -1;
    int b = -1;
};

// A voice count: taken with the other count clamped to a total of 8, then the voices follow.
// Right after a reassignment with the same counts another changes nothing (every voice of both
// ranges is already its timbre's, and the detunes follow from ownership), so it is left out.
void voiceCount(PylonSoundengine& e, GlobalVirtualDiscreteRange& count,
                void (VoiceSection::*set)(int), Reassigned& last) {
    onChange(e, count, false, [&] {
        e.timbreChangePending_.store(1);
        VoiceSection& voices = e.voices_;
        (voices.*set)(count.value_);
        if (voices.voiceCountA_ != last.a || voices.voiceCountB_ != last.b) {
            e.reassignVoices();
            last = {voices.voiceCountA_, voices.voiceCountB_};
        }
        e.voiceSplitSaved_ = 0;
    });
}

// A wheel at the position of 0 units in both timbres; its pot sets it again at the next scan.
void restWheel(PanelKnob& wheel) {
    const float rest = wheel.toNormal(0.0f);
    wheel.valueA_ = rest;
    wheel.valueB_ = rest;
    wheel.offsetA_ = 0.0f;
    wheel.offsetB_ = 0.0f;
    wheel.markBothChanged();
}

}  // namespace

void patchRecall(ApplyContext& context) {
    PylonSoundengine& e = context.engine;
    PanelState& p = e.panelState_;
    onChange(e, p.recallSignal1, true, [&] {
        e.voiceSplitSaved_ = 0;
        e.timbreChangePending_.store(1);
        e.panelModeOn_ = 0;
        if (p.panelButton.state_ != 0) p.panelButton.setState(0);
        p.panelButton.float_ = 0.0f;
        p.linkedEdit_ = p.savedLinkedEdit.state_ != 0;
        p.displayTimbre_ = p.savedDisplayTimbre.state_ != 0 ? TIMBRE_B : TIMBRE_A;
        restWheel(p.pitchWheel);
        restWheel(p.modWheel);
        p.pitchWheel.forceUpdate_ = 1;
        p.modWheel.forceUpdate_ = 1;
        if (e.lastDisplayTimbre_ != p.displayTimbre_) {
            e.timbreChangePending_.store(1);
            e.lastDisplayTimbre_ = p.displayTimbre_;
            if (e.timbreArrangement_ == 0) e.giveDisplayedTimbreVoices();
        }
    });
}

void recallNotice(ApplyContext& context) {
    PylonSoundengine& e = context.engine;
    // A recalled patch starts with an empty delay: the modulation thread clears its lines.
    onRequest(e, e.panelState_.recallSignal2, true,
              [&] { e.modulation_.delayClearRequest_.store(true, std::memory_order_release); });
}

void timbreEdit(ApplyContext& context) {
    PylonSoundengine& e = context.engine;
    onChange(e, e.panelState_.timbreEditAlpha, true, [&] { e.followDisplayTimbre(0); });
}

void timbreSplit(ApplyContext& context) {
    arrangementButton(context, context.engine.panelState_.timbreSplit, 1);
}

void timbreStack(ApplyContext& context) {
    arrangementButton(context, context.engine.panelState_.timbreStack, 2);
}

void voiceCounts(ApplyContext& context) {
    PylonSoundengine& e = context.engine;
    Reassigned last;
    voiceCount(e, e.panelState_.voiceControlTimbreACount, &VoiceSection::setVoiceCountA, last);
    voiceCount(e, e.panelState_.voiceControlTimbreBCount, &VoiceSection::setVoiceCountB, last);
}

void dynamicVoiceAllocation(ApplyContext& context) {
    PylonSoundengine& e = context.engine;
    GlobalVirtualToggle& toggle = e.panelState_.voiceControlDynamicVoiceAllocation;
    onChange(e, toggle, true, [&] {
        const std::uint8_t on = toggle.state_ != 0 ? 1 : 0;
        e.dynamicVoiceAllocation_ = on;
        e.voices_.timbreA_.dynamicVoiceAllocation_ = on;
        e.voices_.timbreB_.dynamicVoiceAllocation_ = on;
        e.voices_.voiceAllocator_.dynamicVoiceAllocation_ = on;
        // Off: the split applies to both timbres again.
        if (on == 0) e.reassignVoices();
    });
}

void encoderPress(ApplyContext& context) {
    context.engine.applyEncoderPress();
}

void encoderTurn(ApplyContext& context) {
    context.engine.applyEncoderTurn();
}

}  // namespace apply_steps
