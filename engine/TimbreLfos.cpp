// The timbre-wide LFOs of a voice group: their rates from the stored knobs and the per-period step.
#include "engine/LfoRates.h"
#include "engine/LfoStep.h"
#include "engine/TimbreVoiceGroup.h"
#include "engine/VoiceControlBlock.h"

// Only the stored settings go in, without a voice's modulation. The sync flag, knob, limits and
// tempo are all handed over, and lfoRateHz makes the choice between them.
float TimbreVoiceGroup::lfo1RateHz() const {
    const TimbreSettings& s = settings_;
    return lfoRateHz(s.lfo1Sync_ != 0, s.lfo1SyncType_, s.lfo1Rate_, s.lfo1RateLowLimit_,
                     s.lfo1RateHighLimit_, s.tempo_);
}

float TimbreVoiceGroup::lfo2RateHz() const {
    const TimbreSettings& s = settings_;
    return lfoRateHz(s.lfo2Sync_ != 0, s.lfo2SyncType_, s.lfo2Rate_, s.lfo2RateLowLimit_,
                     s.lfo2RateHighLimit_, s.tempo_);
}

float TimbreVoiceGroup::pitchLfoRateHz() const {
    const TimbreSettings& s = settings_;
    return lfoRateHz(s.pitchLfoSync_ != 0, s.pitchLfoSyncType_, s.pitchLfoRate_,
                     s.pitchLfoRateLowLimit_, s.pitchLfoRateHighLimit_, s.tempo_);
}

void TimbreVoiceGroup::stepLfos() {
    // The voice's rates include this period's modulation; a voice given away keeps none of it.
    if (ownsVoice(lastStartedVoice_)) {
        // ownsVoice has also checked the range, so lastStartedVoice_ is a valid index in this
        // branch.
        const VoiceControlBlock& voice = voices_[lastStartedVoice_];
        lfo1_.rate_ = voice.lfo1RateHz_;
        lfo2_.rate_ = voice.lfo2RateHz_;
        pitchLfo_.rate_ = voice.pitchLfoRateHz_;
    } else {
        const TimbreSettings& s = settings_;
        // With no voice of its own to follow, the group uses its stored rates. LFO 1 and 2 go
        // through randomWaveRate for their knob's stop setting, which the pitch LFO does not have.
        lfo1_.rate_ = randomWaveRate(lfo1_, s.lfo1RandomRateKnob_, s.lfo1Rate_, lfo1RateHz_);
        lfo2_.rate_ = randomWaveRate(lfo2_, s.lfo2RandomRateKnob_, s.lfo2Rate_, lfo2RateHz_);
        pitchLfo_.rate_ = pitchLfoRateHz_;
    }
    // The rates above must be set before this step. The sign is applied to the output only, so
    // inverting does not move the LFO's phase.
    lfo1Value_ = lfoPolarity(settings_.lfo1Invert_) * stepTimbreLfo(lfo1_, lfoRandomSeed_);
    lfo2Value_ = lfoPolarity(settings_.lfo2Invert_) * stepTimbreLfo(lfo2_, lfoRandomSeed_);
    pitchLfoValue_ = stepTimbrePitchLfo(pitchLfo_);
}
