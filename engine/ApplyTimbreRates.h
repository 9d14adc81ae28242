// What the per-timbre handlers share: the LFO rate recomputation and the timbre's LFO objects.
#pragma once

#include "engine/ApplyTimbreKnobs.h"
#include "engine/TimbreVoiceGroup.h"

// Stores the group's rate in hertz of that LFO, from its knob, limits, sync and tempo.
inline void recomputeLfoRate(TimbreVoiceGroup& group, TimbreLfo lfo) {
    switch (lfo) {
        case TimbreLfo::Pitch:
            group.pitchLfoRateHz_ = group.pitchLfoRateHz();
            break;
        case TimbreLfo::Lfo1:
            group.lfo1RateHz_ = group.lfo1RateHz();
            break;
        case TimbreLfo::Lfo2:
            group.lfo2RateHz_ = group.lfo2RateHz();
            break;
        case TimbreLfo::None:
            break;
    }
}

// The LFO of that number of a voice group or a voice record (null for none).
template <class Owner>
Orvo::BaseLFO* lfoOf(Owner& owner, TimbreLfo lfo) {
    switch (lfo) {
        case TimbreLfo::Pitch:
            return &owner.pitchLfo_;
        case TimbreLfo::Lfo1:
            return &owner.lfo1_;
        case TimbreLfo::Lfo2:
            return &owner.lfo2_;
        case TimbreLfo::None:
            break;
    }
    return nullptr;
}
