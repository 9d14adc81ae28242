// The order of the parameter-apply pass, one step per line. The order is what the rest of the
// system relies on: recall and voice counts first, each coupling step just before the elements
// it couples, the tempo after the LFO rates, the timbre-change notice once, after every element.
#include "engine/ApplyArpChords.h"
#include "engine/ApplyArrangement.h"
#include "engine/ApplyButtons.h"
#include "engine/ApplyChords.h"
#include "engine/ApplyDelaySettings.h"
#include "engine/ApplyGlobalKnobs.h"
#include "engine/ApplyGlobalModulators.h"
#include "engine/ApplyModMapSlots.h"
#include "engine/ApplyOutputs.h"
#include "engine/ApplyPerformance.h"
#include "engine/ApplySeqSettings.h"
#include "engine/ApplySettings.h"
#include "engine/ApplySteps.h"
#include "engine/ApplyTempo.h"
#include "engine/ApplyTransport.h"
#include "engine/ApplyTuning.h"

namespace {

using namespace apply_steps;

// The pass calls each step of the list directly (the per-row handlers can be compiled into it),
// in the list's order; a handler slots in at its element's place.
template <ApplyStep... STEP>
struct StepList {
    static void run(ApplyContext& context) { ((context.index = 0, STEP(context)), ...); }
};

// clang-format off
using Steps = StepList<
    // Recall and voice split.
    patchRecall,
    recallNotice,
    timbreEdit,
    timbreSplit,
    timbreStack,
    coupleVoiceCounts,
    voiceCounts,  // "TIMBRE A COUNT", "TIMBRE B COUNT"
    dynamicVoiceAllocation,
    // Shared panel pots.
    sharedPots,  // "LFO 1 RATE" ... "AMP EG RELEASE"
    // Pitch LFO.
    separatePitchLfoRateLow,
    separatePitchLfoRateHigh,
    timbreKnob<timbreKnobRow("pitchLfoRate")>,
    timbreKnob<timbreKnobRow("pitchLfoRateLowLimit")>,
    timbreKnob<timbreKnobRow("pitchLfoRateHighLimit")>,
    timbreKnob<timbreKnobRow("pitchLfoWaveshape")>,
    timbreKnob<timbreKnobRow("pitchLfoAmount")>,
    timbreSwitch<timbreSwitchRow("pitchLfoEnvelope")>,
    timbreSwitch<timbreSwitchRow("pitchLfoKbReset")>,
    timbreSwitch<timbreSwitchRow("pitchLfoOsc1")>,
    timbreSwitch<timbreSwitchRow("pitchLfoOsc2")>,
    timbreSwitch<timbreSwitchRow("pitchLfoModulationOsc")>,
    timbreSwitch<timbreSwitchRow("pitchLfoDetune")>,
    timbreSwitch<timbreSwitchRow("pitchLfoGlobalPerVoice")>,
    timbreSwitch<timbreSwitchRow("pitchLfoSync")>,
    timbreSwitch<timbreSwitchRow("pitchLfoResetOnStart")>,
    timbreSelector<timbreSelectorRow("pitchLfoSyncType")>,
    // LFO 1.
    separateLfo1RateLow,
    separateLfo1RateHigh,
    timbreKnob<timbreKnobRow("lfo1Rate")>,
    timbreKnob<timbreKnobRow("lfo1RateLowLimit")>,
    timbreKnob<timbreKnobRow("lfo1RateHighLimit")>,
    timbreKnob<timbreKnobRow("lfo1Amount")>,
    timbreSwitch<timbreSwitchRow("lfo1Env")>,
    timbreSelector<timbreSelectorRow("lfo1Waveshape")>,
    timbreSelector<timbreSelectorRow("lfo1UserWaveform")>,
    timbreSwitch<timbreSwitchRow("lfo1KbReset")>,
    timbreSwitch<timbreSwitchRow("lfo1GlobalPerVoice")>,
    timbreSwitch<timbreSwitchRow("lfo1Sync")>,
    timbreSwitch<timbreSwitchRow("lfo1ResetOnStart")>,
    timbreSwitch<timbreSwitchRow("lfo1Invert")>,
    timbreSwitch<timbreSwitchRow("lfo1RandomRateKnobBehavior")>,
    timbreSelector<timbreSelectorRow("lfo1SyncType")>,
    // LFO 2.
    separateLfo2RateLow,
    separateLfo2RateHigh,
    timbreKnob<timbreKnobRow("lfo2Rate")>,
    timbreKnob<timbreKnobRow("lfo2RateLowLimit")>,
    timbreKnob<timbreKnobRow("lfo2RateHighLimit")>,
    timbreKnob<timbreKnobRow("lfo2Amount")>,
    timbreSwitch<timbreSwitchRow("lfo2Env")>,
    timbreSelector<timbreSelectorRow("lfo2Waveshape")>,
    timbreSelector<timbreSelectorRow("lfo2UserWaveform")>,
    timbreSwitch<timbreSwitchRow("lfo2KbReset")>,
    timbreSwitch<timbreSwitchRow("lfo2GlobalPerVoice")>,
    timbreSwitch<timbreSwitchRow("lfo2Sync")>,
    timbreSwitch<timbreSwitchRow("lfo2ResetOnStart")>,
    timbreSwitch<timbreSwitchRow("lfo2Invert")>,
    timbreSwitch<timbreSwitchRow("lfo2RandomRateKnobBehavior")>,
    timbreSelector<timbreSelectorRow("lfo2SyncType")>,
    // Global LFO 1.
    separateGLfo1RateLow,
    separateGLfo1RateHigh,
    globalLfo1Limits,
    globalLfo1Knobs,
    globalLfo1Settings,  // gLfo1SyncType ... gLfo1ResetOnStart
    // Global LFO 2.
    separateGLfo2RateLow,
    separateGLfo2RateHigh,
    globalLfo2Limits,
    globalLfo2Knobs,
    globalLfo2Settings,  // gLfo2SyncType ... gLfo2ResetOnStart
    // Modulation oscillator.
    timbreKnob<timbreKnobRow("modulationOscillatorPitch")>,
    timbreSwitch<timbreSwitchRow("modulationOscillatorUnipolar")>,
    timbreSwitch<timbreSwitchRow("modulationOscillatorAudio")>,
    timbreSwitch<timbreSwitchRow("modulationOscillatorKbTrack")>,
    timbreSwitch<timbreSwitchRow("modulationOscillatorKbReset")>,
    timbreSelector<timbreSelectorRow("modulationOscillatorWaveshape")>,
    timbreKnob<timbreKnobRow("modulationOscillatorPitchAmount")>,
    timbreSwitch<timbreSwitchRow("modulationOscillatorPitchOsc1")>,
    timbreSwitch<timbreSwitchRow("modulationOscillatorPitchOsc2")>,
    timbreKnob<timbreKnobRow("modulationOscillatorPwmAmount")>,
    timbreSwitch<timbreSwitchRow("modulationOscillatorPwmOsc1")>,
    timbreSwitch<timbreSwitchRow("modulationOscillatorPwmOsc2")>,
    timbreKnob<timbreKnobRow("modulationOscillatorFilterAmount")>,
    timbreSwitch<timbreSwitchRow("modulationOscillatorFilter1")>,
    timbreSwitch<timbreSwitchRow("modulationOscillatorFilter2")>,
    timbreKnob<timbreKnobRow("modulationOscillatorVcaAmount")>,
    timbreSwitch<timbreSwitchRow("modulationOscillatorVcaPan")>,
    timbreSwitch<timbreSwitchRow("modulationOscillatorGlide")>,
    // Oscillators.
    timbreKnob<timbreKnobRow("oscillatorsFmAmount")>,
    timbreKnob<timbreKnobRow("oscillator1FmMinAmount")>,
    timbreKnob<timbreKnobRow("oscillator1FmMaxAmount")>,
    timbreKnob<timbreKnobRow("oscillator2FmMinAmount")>,
    timbreKnob<timbreKnobRow("oscillator2FmMaxAmount")>,
    timbreSwitch<timbreSwitchRow("oscillatorsSync")>,
    timbreKnob<timbreKnobRow("oscillator1Pitch")>,
    timbreKnob<timbreKnobRow("oscillator1PulseWidth")>,
    timbreKnob<timbreKnobRow("oscillator1TriRampAngle")>,
    timbreKnob<timbreKnobRow("oscillator1WaveshapeMix")>,
    timbreSelector<timbreSelectorRow("oscillator1Octave")>,
    timbreSwitch<timbreSwitchRow("oscillator1Fm")>,
    timbreSwitch<timbreSwitchRow("oscillator1Glide")>,
    timbreKnob<timbreKnobRow("oscillator2Pitch")>,
    timbreKnob<timbreKnobRow("oscillator2PulseWidth")>,
    timbreKnob<timbreKnobRow("oscillator2TriRampAngle")>,
    timbreKnob<timbreKnobRow("oscillator2WaveshapeMix")>,
    timbreSelector<timbreSelectorRow("oscillator2Octave")>,
    timbreSwitch<timbreSwitchRow("oscillator2Fm")>,
    timbreSwitch<timbreSwitchRow("oscillator2Glide")>,
    // Filters.
    timbreSelector<timbreSelectorRow("filtersOrder")>,
    timbreSwitch<timbreSwitchRow("filtersLinkCutoffs")>,
    timbreSelector<timbreSelectorRow("filterLinkMode")>,
    timbreSwitch<timbreSwitchRow("filter1HighPass")>,
    timbreKnob<timbreKnobRow("filter1Cutoff")>,
    timbreKnob<timbreKnobRow("filter2Cutoff")>,
    timbreKnob<timbreKnobRow("filter1Resonance")>,
    timbreKnob<timbreKnobRow("filter2Resonance")>,
    timbreKnob<timbreKnobRow("filter1EnvelopeAmount")>,
    timbreKnob<timbreKnobRow("filter2EnvelopeAmount")>,
    timbreSelector<timbreSelectorRow("filter1KbTrack")>,
    timbreSelector<timbreSelectorRow("filter2KbTrack")>,
    // Mixer.
    timbreKnob<timbreKnobRow("mixerOsc1")>,
    timbreKnob<timbreKnobRow("mixerRingMod")>,
    timbreKnob<timbreKnobRow("mixerOsc2")>,
    timbreKnob<timbreKnobRow("mixerModOsc")>,
    timbreKnob<timbreKnobRow("mixerNoise")>,
    timbreKnob<timbreKnobRow("mixerClipping")>,
    timbreSelector<timbreSelectorRow("mixerClippingRange")>,
    // Panel buttons, encoder, soft buttons, LFO assign buttons.
    panelButtons,  // "ENTER" ... "COPY"
    encoderPress,
    encoderTurn,
    softButtons,
    lfoAssignButtons,
    // Modulation-source assign buttons.
    sourceAssignButtons,
    // Macro and voice control.
    timbreKnob<timbreKnobRow("macro")>,
    timbreSwitch<timbreSwitchRow("voiceControlUnison")>,
    timbreKnob<timbreKnobRow("voiceControlDetune")>,
    timbreSwitch<timbreSwitchRow("voiceControlMono")>,
    splitPoint,
    sustainPedal,
    // Amplifier envelope.
    timbreKnob<timbreKnobRow("vcaEnvelopeAttack")>,
    timbreKnob<timbreKnobRow("vcaEnvelopeDecay")>,
    timbreKnob<timbreKnobRow("vcaEnvelopeSustain")>,
    timbreKnob<timbreKnobRow("vcaEnvelopeRelease")>,
    timbreSwitch<timbreSwitchRow("vcaEnvelopeLoop")>,
    timbreSwitch<timbreSwitchRow("vcaEnvelopeVelocity")>,
    timbreKnob<timbreKnobRow("vcaEnvelopeVelocityAmount")>,
    timbreSelector<timbreSelectorRow("vcaEnvelopeVelocityCurve")>,
    timbreKnob<timbreKnobRow("vcaEnvelopeAttackCurve")>,
    timbreKnob<timbreKnobRow("vcaEnvelopeDecayCurve")>,
    timbreKnob<timbreKnobRow("vcaEnvelopeReleaseCurve")>,
    timbreSwitch<timbreSwitchRow("vcaEnvelopeVoiceStealingMode")>,
    timbreSwitch<timbreSwitchRow("vcaEnvelopeMultiTrig")>,
    // Filter envelope.
    timbreKnob<timbreKnobRow("filterEnvelopeAttack")>,
    timbreKnob<timbreKnobRow("filterEnvelopeDecay")>,
    timbreKnob<timbreKnobRow("filterEnvelopeSustain")>,
    timbreKnob<timbreKnobRow("filterEnvelopeRelease")>,
    timbreSwitch<timbreSwitchRow("filterEnvelopeLoop")>,
    timbreSwitch<timbreSwitchRow("filterEnvelopeVelocity")>,
    timbreKnob<timbreKnobRow("filterEnvelopeVelocityAmount")>,
    timbreSelector<timbreSelectorRow("filterEnvelopeVelocityCurve")>,
    timbreKnob<timbreKnobRow("filterEnvelopeAttackCurve")>,
    timbreKnob<timbreKnobRow("filterEnvelopeDecayCurve")>,
    timbreKnob<timbreKnobRow("filterEnvelopeReleaseCurve")>,
    timbreSwitch<timbreSwitchRow("filterEnvelopeVoiceStealingMode")>,
    timbreSwitch<timbreSwitchRow("filterEnvelopeMultiTrig")>,
    // Global envelopes and random triggers.
    globalEnvelope1Knobs,
    globalEnvelope1Settings,  // gEg1AttackCurve ... gEg1Source
    globalEnvelope2Knobs,
    globalEnvelope2Settings,  // gEg2AttackCurve ... gEg2Source
    randomTrigger1Source,
    randomTrigger2Source,
    // Amplifier and pan.
    coupleVcaAmountAndOffsetA,
    coupleVcaAmountAndOffsetB,
    timbreKnob<timbreKnobRow("timbreVolume")>,
    timbreKnob<timbreKnobRow("vcaPan")>,
    timbreKnob<timbreKnobRow("vcaPanSpread")>,
    timbreKnob<timbreKnobRow("vcaEnvelopeAmount")>,
    timbreKnob<timbreKnobRow("vcaOffset")>,
    timbreSwitch<timbreSwitchRow("vcaPanSpreadRandomize")>,
    timbreSwitch<timbreSwitchRow("vcaPanSpreadFixedVoice")>,
    timbreSwitch<timbreSwitchRow("vcaLfoPhaseSpread")>,
    // Delay.
    delayKnobs,
    delaySyncAndLink,
    delayTimbres,  // "DELAY TIMBRE A", "DELAY TIMBRE B"
    delayCharacterSettings,  // delaySyncType ... delayTimeMode
    delayResolution,
    delayMixSettings,  // delayCharacterDiffusion ... delayHeadphoneOutMix
    // Outputs.
    outputLevels,  // "MAIN OUT LVL", "HEADPHONE LVL"
    outputLowCut,
    outputMute,
    // Tempo, clock and MIDI settings.
    tapTempo,
    bpm,
    arpClockDiv,
    midiClockOutSettings,
    seqClockDiv,
    clockSourceSettings,
    seqStartStopIn,
    clockInPpqn,
    clockTempo,
    midiOutChannels,
    midiInSettings,
    midiFilterSettings,
    midiPanic,
    sustainInPolarity,
    clockSettings,
    // Arpeggiator.
    coupleLeapfrogSteps,
    arpOn,
    arpSettings,  // arpFwBw ... arpRestSteps
    arpClockDivType,
    // Chords.
    timbreSwitch<timbreSwitchRow("chordOn")>,
    chordKey,
    keyMap,
    chordStaging,  // chordStagingOn_, chordStagingClear_
    chordStagingAccept,
    chordKeyAssign,  // chordKeyAssignStart_, chordKeyAssignEnd_
    chordKeyMapClear,
    // Sequencer.
    seqPlay,
    seqRec,
    seqAdv,
    seqReset,
    seqClockDivType,
    seqSwing,
    seqPlaySettings,  // "TRANSPOSE", "RESET ON STOP"
    seqLengthAndDirection,
    seqRecordSettings,  // "REC TIME QUANT", "GATE LNGTH REC"
    seqDefaults,
    seqLiveRecMode,
    seqEditTimbre,
    seqScaleSettings,  // "SEQ TIME QUANT", "SCALE", "ROOT"
    seqRecPitchQuant,
    seqProbAndGesture,  // "NOTE PROB RNGE POLARITY", "GESTURE"
    seqChainSettings,  // "SEQ CHAIN DIR", "ADV QUANT", "SEQ CHANGE"
    // Performance controls.
    timbreKnob<timbreKnobRow("glide")>,
    timbreKnob<timbreKnobRow("pitchWheel")>,
    timbreKnob<timbreKnobRow("modWheel")>,
    hold,
    kbOctave,
    timbreSelector<timbreSelectorRow("glideType")>,
    timbreSwitch<timbreSwitchRow("sustainOn")>,
    timbreSelector<timbreSelectorRow("pitchWheelRange")>,
    aftertouchSensitivity,
    // Page and program buttons; user-interface settings; mod-map slots; program/step buttons.
    pageButtons,  // "LFO1 MORE" ... "PAGE DOWN"
    uiSettings,  // "SHOW PARAM CHANGES", "PARAM CHANGE TIME", "KNOB MODE"
    modMapSlots,
    progStepButtons,
    // Tuning.
    tuning,  // offsets, "TEMPERATURE", "GLOBAL TUNE"
    // The LFO rates the steps above asked for, then the end of a timbre change, then "PANEL".
    lfoRates,
    finishTimbreChange,
    panelButton
>;
// clang-format on

}  // namespace

void ParameterApply::applyChangedParameters(PylonSoundengine& engine) const {
    ApplyContext context{engine};
    Steps::run(context);
}
