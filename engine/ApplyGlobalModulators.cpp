/*
 * Copies settings of the global LFOs, global envelopes and random triggers from their panel
 * elements into the engine's voices_. Each LFO or envelope step gathers one modulator's elements
 * as references and hands them, with the engine-side record to fill, to a routine shared by both
 * modulators of that kind. Every copy is a callback given to onChange, one per element, so one
 * setting can be written without touching the rest. The triggering timbre is handled apart: it
 * lands in the two timbre groups, not in the modulator, and envelopes and random triggers share
 * the routine for it.
 */
#include "engine/ApplyGlobalModulators.h"

#include <array>
#include <cstdint>

#include "dsp/BaseLFO.h"
#include "elements/PanelState.h"
#include "engine/ApplyFrame.h"
#include "engine/UserWaves.h"

namespace apply_steps {
namespace {

using Lfo = Orvo::BaseLFO;

// Waveform codes of the global LFO's selector positions; position 0 and any other play 0.
constexpr std::array<int, 5> GLOBAL_LFO_WAVEFORMS = {Lfo::TRIANGLE, Lfo::SAW_DOWN, Lfo::PULSE,
                                                     Lfo::SAMPLE_AND_HOLD, Lfo::TABLE};

// One global LFO's elements, so both LFOs share one set of rules.
struct GlobalLfoElements {
    // lfo1() and lfo2() fill these references by position. Neighbours of one type, such as rateLow
    // and rateHigh or sync and env, would swap without a compile error, so a change of order here
    // must be made in both helpers as well.
    GlobalVirtualKnob& rateLow;
    GlobalVirtualKnob& rateHigh;
    GlobalVirtualIncDec& syncType;
    GlobalVirtualToggle& sync;
    GlobalVirtualToggle& env;
    GlobalPanelIncDec& waveform;
    GlobalVirtualIncDec& userWaveform;
    GlobalPanelToggle& kbReset;
    GlobalVirtualToggle& resetOnStart;
};

GlobalLfoElements lfo1(PanelState& p) {
    return {p.gLfo1RateLowLimit, p.gLfo1RateHighLimit, p.gLfo1SyncType,
            p.gLfo1Sync,         p.gLfo1Env,           p.gLfo1Waveform,
            p.gLfo1UserWaveform, p.gLfo1KbReset,       p.gLfo1ResetOnStart};
}

GlobalLfoElements lfo2(PanelState& p) {
    return {p.gLfo2RateLowLimit, p.gLfo2RateHighLimit, p.gLfo2SyncType,
            p.gLfo2Sync,         p.gLfo2Env,           p.gLfo2Waveform,
            p.gLfo2UserWaveform, p.gLfo2KbReset,       p.gLfo2ResetOnStart};
}

void applyLimits(PylonSoundengine& e, const GlobalLfoElements& x, GlobalLfo& lfo) {
    onChange(e, x.rateLow, false, [&] { lfo.rateLow_ = x.rateLow.displayValue(); });
    onChange(e, x.rateHigh, false, [&] { lfo.rateHigh_ = x.rateHigh.displayValue(); });
}

void applySettings(PylonSoundengine& e, const GlobalLfoElements& x, GlobalLfo& lfo) {
    onChange(e, x.syncType, true, [&] { lfo.syncDivision_ = x.syncType.index_; });
    onChange(e, x.sync, true, [&] { lfo.sync_ = x.sync.state_; });
    // The env toggle becomes the one-shot flag. It goes to the inner lfo_, as do both waveform
    // settings, while sync, division and the reset flags stay in the surrounding GlobalLfo.
    onChange(e, x.env, true, [&] { lfo.lfo_.oneShot_ = x.env.state_; });
    onChange(e, x.waveform, true, [&] {
        // Position 1 plays SAW_DOWN and position 4 TABLE. Position 0 bypasses the table and gives
        // 0, as do 5 and negative values, so the test also keeps the array read in range.
        const int i = x.waveform.index_;
        lfo.lfo_.waveform_ = i > 0 && i < static_cast<int>(GLOBAL_LFO_WAVEFORMS.size())
                                 ? GLOBAL_LFO_WAVEFORMS[static_cast<std::size_t>(i)]
                                 : 0;
    });
    onChange(e, x.userWaveform, true, [&] {
        // Unlike the waveform, index 0 is a real entry here. The LFO receives a pointer into
        // USER_WAVES, not a copy of the samples, and nullptr when the index lies outside the
        // table, so a reader of userWave_ must allow for null.
        const int i = x.userWaveform.index_;
        lfo.lfo_.userWave_ = i >= 0 && i < static_cast<int>(USER_WAVE_COUNT)
                                 ? USER_WAVES[static_cast<std::size_t>(i)].data()
                                 : nullptr;
    });
    // A note start restarts the LFO while this is on (the voice allocation reads it).
    onChange(e, x.kbReset, true, [&] { lfo.kbReset_ = x.kbReset.state_; });
    onChange(e, x.resetOnStart, true, [&] { lfo.resetOnStart_ = x.resetOnStart.state_; });
}

struct GlobalEnvelopeElements {
    GlobalVirtualKnob& attackCurve;
    GlobalVirtualKnob& decayCurve;
    GlobalVirtualKnob& releaseCurve;
    GlobalPanelToggle& loop;
    GlobalPanelToggle& velocity;
    GlobalVirtualKnob& velocityAmount;
    GlobalVirtualIncDec& velocityCurve;
    GlobalVirtualToggle& voiceStealing;
    GlobalVirtualToggle& multiTrigger;
    GlobalVirtualToggle& source;
};

// Timbre A triggers while the source setting is off, timbre B while it is on.
void applyTriggerSource(PylonSoundengine& e, GlobalVirtualToggle& source,
                        std::uint8_t TimbreVoiceGroup::*trigger) {
    // State 0 sets timbre A's flag to 1 and B's to 0; state 1 gives 0 and 1. Both are written in
    // one callback, so a switch hands the flag over from one group to the other. The member
    // pointer picks which modulator's flag is meant.
    onChange(e, source, true, [&] {
        e.voices_.timbreA_.*trigger = source.state_ == 0 ? 1 : 0;
        e.voices_.timbreB_.*trigger = source.state_;
    });
}

// Three places receive the settings: curves, loop, stealing and multi-trigger go to the inner
// envelope_, velocity to the GlobalEnvelope around it, the source to the timbre groups. `trigger`
// must belong to the same envelope as `env`; nothing here checks that they match.
void applyEnvelope(PylonSoundengine& e, const GlobalEnvelopeElements& x, GlobalEnvelope& env,
                   std::uint8_t TimbreVoiceGroup::*trigger) {
    Orvo::OnePole& g = env.envelope_;
    onChange(e, x.attackCurve, false, [&] { g.attackCurve_ = x.attackCurve.displayValue(); });
    onChange(e, x.decayCurve, false, [&] { g.decayCurve_ = x.decayCurve.displayValue(); });
    onChange(e, x.releaseCurve, false, [&] { g.releaseCurve_ = x.releaseCurve.displayValue(); });
    onChange(e, x.loop, true, [&] { g.loop_ = x.loop.state_; });
    onChange(e, x.velocity, true, [&] { env.velocity_ = x.velocity.state_; });
    onChange(e, x.velocityAmount, false,
             [&] { env.velocityAmount_ = x.velocityAmount.displayValue(); });
    onChange(e, x.velocityCurve, true,
             [&] { env.velocityCurve_ = static_cast<std::uint8_t>(x.velocityCurve.index_); });
    onChange(e, x.voiceStealing, true, [&] { g.startFromCurrentLevel_ = x.voiceStealing.state_; });
    onChange(e, x.multiTrigger, true, [&] { g.multiTrigger_ = x.multiTrigger.state_; });
    applyTriggerSource(e, x.source, trigger);
}

}  // namespace

void globalLfo1Limits(ApplyContext& context) {
    PylonSoundengine& e = context.engine;
    applyLimits(e, lfo1(e.panelState_), e.voices_.globalLfo1_);
}

void globalLfo2Limits(ApplyContext& context) {
    PylonSoundengine& e = context.engine;
    applyLimits(e, lfo2(e.panelState_), e.voices_.globalLfo2_);
}

void globalLfo1Settings(ApplyContext& context) {
    PylonSoundengine& e = context.engine;
    applySettings(e, lfo1(e.panelState_), e.voices_.globalLfo1_);
}

void globalLfo2Settings(ApplyContext& context) {
    PylonSoundengine& e = context.engine;
    applySettings(e, lfo2(e.panelState_), e.voices_.globalLfo2_);
}

void globalEnvelope1Settings(ApplyContext& context) {
    PylonSoundengine& e = context.engine;
    PanelState& p = e.panelState_;
    // The braces follow the member order of GlobalEnvelopeElements. The three curve knobs share
    // one type, as do the last three toggles, so a mix-up would still compile.
    applyEnvelope(e,
                  {p.gEg1AttackCurve, p.gEg1DecayCurve, p.gEg1ReleaseCurve, p.gEg1Loop,
                   p.gEg1Velocity, p.gEg1VelocityAmount, p.gEg1VelocityCurve,
                   p.gEg1VoiceStealingMode, p.gEg1Multitrig, p.gEg1Source},
                  e.voices_.globalEnv1_, &TimbreVoiceGroup::triggersGlobalEnvelope1_);
}

void globalEnvelope2Settings(ApplyContext& context) {
    PylonSoundengine& e = context.engine;
    PanelState& p = e.panelState_;
    applyEnvelope(e,
                  {p.gEg2AttackCurve, p.gEg2DecayCurve, p.gEg2ReleaseCurve, p.gEg2Loop,
                   p.gEg2Velocity, p.gEg2VelocityAmount, p.gEg2VelocityCurve,
                   p.gEg2VoiceStealingMode, p.gEg2Multitrig, p.gEg2Source},
                  e.voices_.globalEnv2_, &TimbreVoiceGroup::triggersGlobalEnvelope2_);
}

void randomTrigger1Source(ApplyContext& context) {
    PylonSoundengine& e = context.engine;
    applyTriggerSource(e, e.panelState_.gRt1Source, &TimbreVoiceGroup::triggersGlobalRandom1_);
}

void randomTrigger2Source(ApplyContext& context) {
    PylonSoundengine& e = context.engine;
    applyTriggerSource(e, e.panelState_.gRt2Source, &TimbreVoiceGroup::triggersGlobalRandom2_);
}

}  // namespace apply_steps
