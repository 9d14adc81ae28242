// The per-timbre knob and switch handlers of the apply pass. They are inline so that each
// row's step in the apply table compiles for its own row: the conversion, the settings field
// and the element are known there, and the pass runs every row every period.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstdint>

#include "dsp/LookupTables.h"
#include "engine/ApplyTimbreKnobs.h"
#include "engine/ApplyTimbreRates.h"
#include "engine/ApplyTimbreSwitches.h"
#include "engine/ModMapPool.h"
#include "engine/ParameterApply.h"
#include "engine/PylonSoundengine.h"
#include "engine/VoiceControlBlock.h"

namespace apply_steps {
namespace timbre_rows {

// 13/7: the oscillator 2 pitch factor while the oscillators are synchronised.
inline constexpr float SYNC_PITCH_FACTOR = 13.0f / 7.0f;

// Stores the value in the row's field, then adds what the conversion asks for. A Rate row only
// marks its LFO here; the rate itself is worked out by recomputeDueLfoRates once the pass has
// stored all its inputs.
[[gnu::always_inline]] inline void convertKnob(TimbreVoiceGroup& group, const TimbreKnobRow& row,
                                               float v) {
    TimbreSettings& s = group.settings_;
    s.*row.target = v;
    switch (row.conversion) {
        case KnobConversion::Store:
        case KnobConversion::Filter2Cutoff:
            break;
        case KnobConversion::Rate:
            lfoRateDue(group, row.lfo);
            break;
        case KnobConversion::Shape:
            // Only the LFO's copy is limited: 1.2 stays 1.2 in the settings field and becomes 1.0
            // in shape_.
            group.pitchLfo_.shape_ = std::clamp(v, 0.0f, 1.0f);
            break;
        case KnobConversion::Osc2Pitch:
            // Uses the sync mode as it stands now. applyOscSync works out the same product when
            // sync is switched, so knob and switch may arrive in either order and end at the same
            // effective pitch.
            s.oscillator2PitchEffective_ = s.oscillatorsSyncMode_ != 0 ? v * SYNC_PITCH_FACTOR : v;
            break;
        case KnobConversion::FmAmount:
            s.fmSwitch1_ = 1;
            s.fmSwitch2_ = 1;
            break;
        case KnobConversion::Glide:
            s.glideTime_ = glideCurve[glideCurveIndex(v)];
            break;
    }
}

// The handler uses this one answer both for the quick assign offer and for the restoreValues_
// slot, so the two agree while the cutoffs are linked.
inline int offeredDestination(const TimbreVoiceGroup& group, const TimbreKnobRow& row) {
    if (row.conversion == KnobConversion::Filter2Cutoff && group.settings_.filtersLinkCutoffs_ != 0)
        return static_cast<int>(ModMapDest::FilterLinkedCutoff);
    return row.destination;
}

// A slot number of 0 or more means that a slot waits for its destination. A group without slots
// never waits.
inline bool quickAssignWaits(const TimbreVoiceGroup& group) {
    return group.modMapSlots_ != nullptr && group.modMapSlots_->quickAssignSlot_.load() >= 0;
}

inline std::uint8_t globalPerVoice(const TimbreSettings& s, TimbreLfo lfo) {
    switch (lfo) {
        case TimbreLfo::Pitch:
            return s.pitchLfoGlobalPerVoice_;
        case TimbreLfo::Lfo1:
            return s.lfo1GlobalPerVoice_;
        case TimbreLfo::Lfo2:
            return s.lfo2GlobalPerVoice_;
        case TimbreLfo::None:
            break;
    }
    // None answers 1, which keeps the LfoKbReset rule from calling restartLfo with an LFO for
    // which lfoOf returns null.
    return 1;
}

// Restarts the LFO in every voice the timbre owns, then the timbre's own.
inline void restartLfo(PylonSoundengine& e, TimbreVoiceGroup& group, TimbreLfo lfo) {
    // Voices are matched by owner, so those of the other timbre get no request. The LFO must not
    // be None, as the result of lfoOf is used without a check.
    for (VoiceControlBlock& voice : e.voices_.voices_)
        if (voice.owner_ == group.timbre_) lfoOf(voice, lfo)->resetRequest_ = 1;
    lfoOf(group, lfo)->resetRequest_ = 1;
}

// Works from the stored knob pitch and not from the effective one, so repeated calls cannot
// multiply the factor in twice.
inline void applyOscSync(TimbreVoiceGroup& group, std::uint8_t s) {
    TimbreSettings& t = group.settings_;
    if (s != 0) {
        // Unison selects mode 3 instead of 1. The pitch conversion tests only for non-zero, so
        // both modes scale the pitch.
        t.oscillatorsSyncMode_ = group.unison_ != 0 ? 3 : 1;
        t.oscillator2PitchEffective_ = t.oscillator2Pitch_ * SYNC_PITCH_FACTOR;
    } else {
        t.oscillatorsSyncMode_ = 0;
        t.oscillator2PitchEffective_ = t.oscillator2Pitch_;
    }
    group.refreshOwnedDetune();
}

// Only the Byte rule accepts null targets; a row of another rule must fill in each target that its
// case writes.
[[gnu::always_inline]] inline void applySwitch(PylonSoundengine& e, TimbreVoiceGroup& group,
                                               const TimbreSwitchRow& row, std::uint8_t s) {
    TimbreSettings& t = group.settings_;
    switch (row.rule) {
        case SwitchRule::Byte:
            if (row.byteTarget != nullptr) t.*row.byteTarget = s;
            if (row.groupTarget != nullptr) group.*row.groupTarget = s;
            break;
        case SwitchRule::Inverted:
            // Needs s to be 0 or 1, as applyTimbreSwitch ensures: a 2 would wrap round to 255.
            t.*row.byteTarget = static_cast<std::uint8_t>(1 - s);
            break;
        case SwitchRule::FloatOnOff:
            t.*row.floatTarget = s != 0 ? 1.0f : 0.0f;
            break;
        case SwitchRule::VcaPan:
            t.*row.byteTarget = s;
            t.*row.floatTarget = s != 0 ? 1.0f : 0.0f;
            break;
        case SwitchRule::LfoSync:
            t.*row.byteTarget = s;
            lfoRateDue(group, row.lfo);
            break;
        case SwitchRule::LfoEnvelope:
            t.*row.byteTarget = s;
            // This reaches the timbre's own LFO only; the LFOs of the voices are not written here.
            lfoOf(group, row.lfo)->oneShot_ = s;
            break;
        case SwitchRule::LfoType:
            t.*row.byteTarget = s;
            // Only a change to 0 restarts the LFOs; a change to 1 leaves them running.
            if (s == 0) restartLfo(e, group, row.lfo);
            break;
        case SwitchRule::LfoKbReset:
            t.*row.byteTarget = s;
            // Switching on and switching off both restart the LFO, provided its global/per-voice
            // byte is 0.
            if (globalPerVoice(t, row.lfo) == 0) restartLfo(e, group, row.lfo);
            break;
        case SwitchRule::OscSync:
            applyOscSync(group, s);
            break;
        case SwitchRule::Mono:
            group.setMono(s != 0);
            break;
        case SwitchRule::Unison:
            group.setUnison(s != 0);
            break;
        case SwitchRule::Sustain:
            t.*row.byteTarget = s;
            // The byte is already 0 when the held voices are released.
            if (s == 0) group.releaseSustainedVoices();
            break;
    }
}

}  // namespace timbre_rows

[[gnu::always_inline]] inline void applyTimbreKnob(ApplyContext& context,
                                                   const TimbreKnobRow& row) {
    PylonSoundengine& e = context.engine;
    BaseKnob& knob = row.element(e.panelState_);
    const bool changed[2] = {knob.isChanged(TIMBRE_A), knob.isChanged(TIMBRE_B)};
    if (!changed[0] && !changed[1]) return;
    // While a destination is being picked, K and S rows skip both timbres but still reach the
    // clearing below, so the movement is dropped and not applied later.
    const bool held = row.frame != KnobFrame::P && e.quickAssignDestinationMode_ != 0;
    for (int t = 0; t < 2 && !held; ++t) {
        if (!changed[t]) continue;
        TimbreVoiceGroup& group = e.voices_.group(t);
        // A change from MIDI is never offered; it goes on to the normal path even while a slot
        // waits.
        if (row.frame == KnobFrame::K && knob.changeOrigin_ != ORIGIN_MIDI &&
            timbre_rows::quickAssignWaits(group)) {
            group.quickAssignDestination(timbre_rows::offeredDestination(group, row),
                                         knob.panelPosition(t) + knob.offset(t));
            // Skips the settings write, so an offered movement changes neither the field nor its
            // restore value.
            continue;
        }
        const float v = knob.applyDisplayValue(t);
        // A value that is not a number never reaches a frame word: the last good one stays.
        if (std::isnan(v)) continue;
        timbre_rows::convertKnob(group, row, v);
        // S and P rows carry destination 0, so storing for them as well would make them all
        // overwrite slot 0.
        if (row.frame == KnobFrame::K)
            group.restoreValues_[static_cast<std::size_t>(
                timbre_rows::offeredDestination(group, row))] = v;
    }
    // Held, offered and not-a-number changes get here too, so none of them is tried again on the
    // next pass.
    knob.clearChanged(TIMBRE_A);
    knob.clearChanged(TIMBRE_B);
}

// Switches have no hold and no offer: a change is applied whatever quick assign is doing.
[[gnu::always_inline]] inline void applyTimbreSwitch(ApplyContext& context,
                                                     const TimbreSwitchRow& row) {
    PylonSoundengine& e = context.engine;
    BaseToggle& toggle = row.element(e.panelState_);
    const bool changed[2] = {toggle.isChanged(TIMBRE_A), toggle.isChanged(TIMBRE_B)};
    if (!changed[0] && !changed[1]) return;
    // Called once for the toggle, before either timbre is applied, even when both have changed.
    e.callbacks_.anyButtonCallback_(&toggle);
    for (int t = 0; t < 2; ++t) {
        // A state byte other than 0 or 1 counts as on.
        if (changed[t])
            timbre_rows::applySwitch(e, e.voices_.group(t), row, toggle.state(t) != 0 ? 1 : 0);
    }
    toggle.clearChanged(TIMBRE_A);
    toggle.clearChanged(TIMBRE_B);
}

}  // namespace apply_steps
