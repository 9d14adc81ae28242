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

// Asks for the LFO's rate to be recomputed at the end of the apply pass: its six inputs (knob,
// limits, sync, sync type, tempo) each have a step, and nothing reads the rate until the pass
// is over, so one recompute from the inputs as the pass left them gives what the last of
// several would.
inline void lfoRateDue(TimbreVoiceGroup& group, TimbreLfo lfo) {
    group.lfoRatesDue_ =
        static_cast<std::uint8_t>(group.lfoRatesDue_ | (1u << static_cast<unsigned>(lfo)));
}

// The end of the pass: the rates asked for.
inline void recomputeDueLfoRates(TimbreVoiceGroup& group) {
    const unsigned due = group.lfoRatesDue_;
    if (due == 0) return;
    group.lfoRatesDue_ = 0;
    for (TimbreLfo lfo : {TimbreLfo::Pitch, TimbreLfo::Lfo1, TimbreLfo::Lfo2})
        if ((due & (1u << static_cast<unsigned>(lfo))) != 0) recomputeLfoRate(group, lfo);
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
