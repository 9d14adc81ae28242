// Sound settings of one timbre, written by the parameter-apply handlers and read per voice.
#pragma once

#include <array>
#include <cstdint>

// Every VoiceControlBlock of a timbre points at its group's record (VoiceControlBlock::timbre_).
struct TimbreSettings {
    // The address of this record also identifies the timbre: TimbreVoiceGroup::playsForGroup
    // compares a pending note's pointer with it. The record therefore has to stay in place while
    // voices or pending notes point at it.
    float vcaEnvelopeAttack_ = 0.0f;
    float vcaEnvelopeDecay_ = 0.0f;
    float vcaEnvelopeSustain_ = 0.0f;
    float vcaEnvelopeRelease_ = 0.0f;
    float vcaEnvelopeAttackCurve_ = 0.0f;
    float vcaEnvelopeDecayCurve_ = 0.0f;
    float vcaEnvelopeReleaseCurve_ = 0.0f;
    uint8_t vcaEnvelopeVelocity_ = 0;
    float vcaEnvelopeVelocityAmount_ = 0.0f;
    uint8_t vcaEnvelopeVelocityCurve_ = 0;  // 0 soft, 1 medium, 2 hard
    uint8_t vcaEnvelopeLoop_ = 0;
    uint8_t vcaEnvelopeVoiceStealingMode_ = 0;
    uint8_t vcaEnvelopeMultiTrig_ = 0;

    // The same thirteen settings as for the VCA envelope above, in the same order; a change to one
    // set usually has a counterpart in the other.
    float filterEnvelopeAttack_ = 0.0f;
    float filterEnvelopeDecay_ = 0.0f;
    float filterEnvelopeSustain_ = 0.0f;
    float filterEnvelopeRelease_ = 0.0f;
    float filterEnvelopeAttackCurve_ = 0.0f;
    float filterEnvelopeDecayCurve_ = 0.0f;
    float filterEnvelopeReleaseCurve_ = 0.0f;
    uint8_t filterEnvelopeVelocity_ = 0;
    float filterEnvelopeVelocityAmount_ = 0.0f;
    uint8_t filterEnvelopeVelocityCurve_ = 0;  // 0 soft, 1 medium, 2 hard
    uint8_t filterEnvelopeLoop_ = 0;
    uint8_t filterEnvelopeVoiceStealingMode_ = 0;
    uint8_t filterEnvelopeMultiTrig_ = 0;

    uint8_t modulationOscillatorKbReset_ = 0;
    uint8_t pitchLfoKbReset_ = 0;
    uint8_t lfo1KbReset_ = 0;
    uint8_t lfo2KbReset_ = 0;
    uint8_t pitchLfoResetOnStart_ = 0;
    uint8_t lfo1ResetOnStart_ = 0;
    uint8_t lfo2ResetOnStart_ = 0;
    uint8_t lfo1GlobalPerVoice_ = 0;  // 0 "GLOBAL", 1 "PER-VOICE"
    uint8_t lfo2GlobalPerVoice_ = 0;
    uint8_t pitchLfoGlobalPerVoice_ = 0;
    // While a flag is set, lfoRateHz is told to sync that LFO. Knob, limits, sync type and tempo
    // are passed along in both cases, so they have to hold usable values at any time.
    uint8_t lfo1Sync_ = 0;
    uint8_t lfo2Sync_ = 0;
    uint8_t pitchLfoSync_ = 0;
    uint8_t lfo1Env_ = 0;
    uint8_t lfo2Env_ = 0;
    // The stored waves are the inverted ones ("INVERT", state 0); "OFF" (1) turns them over.
    uint8_t lfo1Invert_ = 0;
    // Read as a sign by stepLfos, which multiplies the LFO's output with it. The pitch LFO has no
    // such setting.
    uint8_t lfo2Invert_ = 0;
    // 0 "STOP": the rate knob's lowest position holds the random wave; 1 "RATE": it is a rate.
    uint8_t lfo1RandomRateKnob_ = 0;
    // At group level these count only while the group does not own the voice it started last;
    // otherwise stepLfos takes that voice's rates as they are.
    uint8_t lfo2RandomRateKnob_ = 0;
    uint8_t pitchLfoEnvelope_ = 0;
    uint8_t pitchLfoOsc1_ = 0;
    uint8_t pitchLfoOsc2_ = 0;
    uint8_t pitchLfoModulationOsc_ = 0;
    uint8_t pitchLfoDetune_ = 0;
    uint8_t lfo1UserWaveform_ = 0;
    uint8_t lfo2UserWaveform_ = 0;
    // A whole number for LFO 1 and 2, while pitchLfoWaveshape_ is a float.
    int32_t lfo1Waveshape_ = 0;
    int32_t lfo2Waveshape_ = 0;
    int32_t pitchLfoSyncType_ = 0;
    int32_t lfo1SyncType_ = 0;
    int32_t lfo2SyncType_ = 0;
    float lfo1Rate_ = 0.0f;
    float lfo2Rate_ = 0.0f;
    float pitchLfoRate_ = 0.0f;
    // Each LFO has its own pair of limits, handed to lfoRateHz together with the knob value.
    float lfo1RateLowLimit_ = 0.0f;
    float lfo1RateHighLimit_ = 0.0f;
    float lfo2RateLowLimit_ = 0.0f;
    float lfo2RateHighLimit_ = 0.0f;
    float pitchLfoRateLowLimit_ = 0.0f;
    float pitchLfoRateHighLimit_ = 0.0f;
    float pitchLfoWaveshape_ = 0.0f;
    float lfo1Amount_ = 0.0f;
    float lfo2Amount_ = 0.0f;
    float pitchLfoAmount_ = 0.0f;

    float modulationOscillatorVcaPanGain_ = 0.0f;  // 1.0 while modulationOscillatorVcaPan is on
    float modulationOscillatorVcaAmount_ = 0.0f;
    float modulationOscillatorFilterAmount_ = 0.0f;
    float modulationOscillatorPwmAmount_ = 0.0f;
    float modulationOscillatorPitchAmount_ = 0.0f;
    float modulationOscillatorPitch_ = 0.0f;
    float modulationOscillatorKbTrack_ = 0.0f;
    uint8_t modulationOscillatorAudio_ = 0;
    uint8_t modulationOscillatorGlide_ = 0;
    uint8_t modulationOscillatorFilter1_ = 0;
    uint8_t modulationOscillatorFilter2_ = 0;
    uint8_t modulationOscillatorPwmOsc1_ = 0;
    uint8_t modulationOscillatorPwmOsc2_ = 0;
    uint8_t modulationOscillatorPitchOsc1_ = 0;
    uint8_t modulationOscillatorPitchOsc2_ = 0;
    // The switch itself; modulationOscillatorVcaPanGain_ holds the same state as a factor, so the
    // two have to change together.
    uint8_t modulationOscillatorVcaPan_ = 0;
    uint8_t modulationOscillatorUnipolar_ = 0;
    std::array<uint8_t, 4> modOscWaveSwitches_{};

    float voiceControlDetune_ = 0.0f;
    uint8_t oscillator1Glide_ = 0;
    uint8_t oscillator2Glide_ = 0;
    float oscillator1Pitch_ = 0.0f;
    float oscillator2PitchEffective_ = 0.0f;  // oscillator2Pitch_, times 13/7 while sync is on
    // The pitch without the sync factor. It is kept apart so that the effective pitch can be
    // worked out afresh: with sync on, 0.7 here gives 1.3 there, and repeated updates do not
    // multiply the factor up.
    float oscillator2Pitch_ = 0.0f;
    float oscillator1PulseWidth_ = 0.0f;
    float oscillator2PulseWidth_ = 0.0f;
    float oscillator1Octave_ = 0.0f;
    float oscillator2Octave_ = 0.0f;
    uint8_t oscillator1Fm_ = 0;
    uint8_t oscillator2Fm_ = 0;
    // One amount serves both oscillators, while the minimum and maximum below are kept for each.
    float oscillatorsFmAmount_ = 0.0f;
    float oscillator1FmMinAmount_ = 0.0f;
    float oscillator1FmMaxAmount_ = 0.0f;
    float oscillator2FmMinAmount_ = 0.0f;
    float oscillator2FmMaxAmount_ = 0.0f;
    uint8_t fmSwitch1_ = 0;
    uint8_t fmSwitch2_ = 0;
    // TimbreVoiceGroup::setUnison moves a nonzero mode between 1 and 3 and leaves 0 alone. Mode 3
    // also widens the oscillators' unison spread by a factor of 60.
    int32_t oscillatorsSyncMode_ = 0;  // 0 off, 1 sync without unison, 3 sync with unison
    float oscillator1TriRampAngle_ = 0.0f;
    float oscillator2TriRampAngle_ = 0.0f;
    float oscillator1WaveshapeMix_ = 0.0f;
    float oscillator2WaveshapeMix_ = 0.0f;

    uint8_t filter1HighPass_ = 0;
    float filter1KbTrack_ = 0.0f;
    float filter2KbTrack_ = 0.0f;
    float filter1Cutoff_ = 0.0f;
    float filter2Cutoff_ = 0.0f;
    float filter1Resonance_ = 0.0f;
    float filter2Resonance_ = 0.0f;
    float filter1EnvelopeAmount_ = 0.0f;
    float filter2EnvelopeAmount_ = 0.0f;
    uint8_t filtersOrder_ = 0;
    uint8_t filtersOrderSwitch2_ = 0;
    uint8_t filtersLinkCutoffs_ = 0;
    int32_t filterLinkMode_ = 0;

    // The tuner mode turns this into a level word that falls as the setting rises: 0 gives about
    // 47185 and 1 about 13107. It treats the oscillator 2 and modulation oscillator levels the
    // same way.
    float mixerOsc1_ = 0.0f;
    // The tuner mode does not read this level or the noise level; it writes 65535 to both of their
    // words.
    float mixerRingMod_ = 0.0f;
    float mixerOsc2_ = 0.0f;
    float mixerModOsc_ = 0.0f;
    float mixerNoise_ = 0.0f;
    float mixerClipping_ = 0.0f;
    int32_t mixerClippingRange_ = 0;

    float timbreVolume_ = 0.0f;
    float vcaEnvelopeAmount_ = 0.0f;
    float vcaOffset_ = 0.0f;
    float vcaPan_ = 0.0f;
    float vcaPanSpread_ = 0.0f;
    uint8_t vcaLfoPhaseSpread_ = 0;

    // Shared by all three LFO rate calculations of the timbre.
    float tempo_ = 0.0f;  // beats per minute
    uint8_t mono_ = 0;    // kept by TimbreVoiceGroup::setMono
    uint8_t sustainPedalDown_ = 0;
    // The one setting that does not start at zero.
    uint8_t sustainOn_ = 1;
    float glide_ = 0.0f;
    float glideTime_ = 0.0f;
    int32_t glideType_ = 0;
    float macro_ = 0.0f;
    float modWheel_ = 0.0f;
    float pitchWheel_ = 0.0f;  // -1..1
    float pitchWheelRange_ = 0.0f;
};
