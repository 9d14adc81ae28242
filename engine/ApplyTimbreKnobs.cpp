// Handlers of the per-timbre knobs: the frame every knob shares, then each row's conversion.
#include <algorithm>
#include <cmath>

#include "dsp/LookupTables.h"
#include "engine/ApplySteps.h"
#include "engine/ApplyTimbreRates.h"
#include "engine/ModMapPool.h"
#include "engine/PylonSoundengine.h"

namespace {

// 13/7: the oscillator 2 pitch factor while the oscillators are synchronised.
constexpr float SYNC_PITCH_FACTOR = 13.0f / 7.0f;

// The field must be written before the switch: the Rate case recomputes at once from the settings
// and would otherwise work with the previous knob value.
void convert(TimbreVoiceGroup& group, const TimbreKnobRow& row, float v) {
    TimbreSettings& s = group.settings_;
    s.*row.target = v;
    switch (row.conversion) {
        case KnobConversion::Store:
        case KnobConversion::Filter2Cutoff:
            break;
        case KnobConversion::Rate:
            // The knob and both limits of an LFO come through here, so three changed rows compute
            // the rate three times, and the last one sees all three values.
            recomputeLfoRate(group, row.lfo);
            break;
        case KnobConversion::Shape:
            group.pitchLfo_.shape_ = std::clamp(v, 0.0f, 1.0f);
            break;
        case KnobConversion::Osc2Pitch:
            // Under sync a value of 14 gives an effective pitch of 26, while the target field
            // keeps 14.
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

// Any row but the linked filter 2 cutoff answers with its own destination.
int offeredDestination(const TimbreVoiceGroup& group, const TimbreKnobRow& row) {
    if (row.conversion == KnobConversion::Filter2Cutoff && group.settings_.filtersLinkCutoffs_ != 0)
        return static_cast<int>(ModMapDest::FilterLinkedCutoff);
    return row.destination;
}

bool quickAssignWaits(const TimbreVoiceGroup& group) {
    return group.modMapSlots_ != nullptr && group.modMapSlots_->quickAssignSlot_.load() >= 0;
}

}  // namespace

namespace apply_steps {

// Each changed timbre ends in one of three ways: offered to quick assign, dropped, or converted
// into its group. Both flags are then cleared together.
void applyTimbreKnob(ApplyContext& context, const TimbreKnobRow& row) {
    PylonSoundengine& e = context.engine;
    BaseKnob& knob = row.element(e.panelState_);
    const bool changed[2] = {knob.isChanged(TIMBRE_A), knob.isChanged(TIMBRE_B)};
    if (!changed[0] && !changed[1]) return;
    // P rows are never held, so they are applied even while a destination is being picked.
    const bool held = row.frame != KnobFrame::P && e.quickAssignDestinationMode_ != 0;
    for (int t = 0; t < 2 && !held; ++t) {
        if (!changed[t]) continue;
        TimbreVoiceGroup& group = e.voices_.group(t);
        if (row.frame == KnobFrame::K && knob.changeOrigin_ != ORIGIN_MIDI &&
            quickAssignWaits(group)) {
            // The offer carries the panel position plus its offset, not the display value that the
            // normal path stores.
            group.quickAssignDestination(offeredDestination(group, row),
                                         knob.panelPosition(t) + knob.offset(t));
            continue;
        }
        const float v = knob.timbreDisplayValue(t);
        // A value that is not a number never reaches a frame word: the last good one stays.
        if (std::isnan(v)) continue;
        convert(group, row, v);
        if (row.frame == KnobFrame::K)
            group.restoreValues_[static_cast<std::size_t>(offeredDestination(group, row))] = v;
    }
    // Clearing waits until the loop is over, and it happens for a held row as well.
    knob.clearChanged(TIMBRE_A);
    knob.clearChanged(TIMBRE_B);
}

}  // namespace apply_steps
