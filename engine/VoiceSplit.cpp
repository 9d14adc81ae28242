// A timbre group taking its voices after a change of the voice split.
#include <algorithm>

#include "engine/TimbreVoiceGroup.h"
#include "engine/VoiceControlBlock.h"

namespace {

// A voice moving to another timbre takes over the phase of the timbre's global LFOs.
void copyPhase(Orvo::BaseLFO& to, const Orvo::BaseLFO& from) {
    to.phaseAccumulator_ = from.phaseAccumulator_;
    to.phase_ = from.phase_;
}

}  // namespace

void TimbreVoiceGroup::takeSplitVoices(int first, int count) {
    voiceCount_ = count;
    if (dynamicVoiceAllocation_ != 0 && unison_ == 0) return;
    panSpreadIndex_ = 0;
    const int end = std::min(first + count, VOICE_COUNT);

    // Voices leaving their timbre are released under the settings they still have; a deferred
    // gate change that is counting down applies the off when it expires.
    for (int v = std::max(first, 0); v < end; ++v) {
        VoiceControlBlock& voice = voices_[v];
        if (voice.owner_ == timbre_) continue;
        voice.pendingNote_.gate_ = 0;
        if (voice.pendingCount_ == 0) voice.setGate(false);
    }
    refreshOwnedDetune();
    for (int v = std::max(first, 0); v < end; ++v) {
        VoiceControlBlock& voice = voices_[v];
        voice.timbre_ = &settings_;
        const bool moved = voice.owner_ != timbre_;
        voice.owner_ = timbre_;
        if (!moved) continue;
        for (int r = 0; r < VOICE_COUNT; ++r) {
            if (r == v || voices_[r].owner_ != timbre_) continue;
            const VoiceControlBlock& ref = voices_[r];
            if (settings_.pitchLfoGlobalPerVoice_ == 0) copyPhase(voice.pitchLfo_, ref.pitchLfo_);
            if (settings_.lfo1GlobalPerVoice_ == 0) copyPhase(voice.lfo1_, ref.lfo1_);
            if (settings_.lfo2GlobalPerVoice_ == 0) copyPhase(voice.lfo2_, ref.lfo2_);
            break;
        }
    }
}
