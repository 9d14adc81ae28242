// The per-timbre switches of the apply pass: element, rule and the field the state goes to.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "elements/PanelState.h"
#include "engine/ApplyTimbreKnobs.h"
#include "engine/TimbreVoiceGroup.h"

// The rule decides what happens to the state and which members of the row are used. Most rules
// dereference their target or LFO without a test, so a new row must name everything its rule
// needs.
enum class SwitchRule : std::uint8_t {
    // Stores the state as it is, into a settings field (pitchLfoOsc1) or into a field of the voice
    // group (chordOn). A null target is skipped.
    Byte,
    // State 1 stores 0 and state 0 stores 1, so the byte reads opposite to the switch: with
    // filter1HighPass on, filter1HighPass_ holds 0.
    Inverted,     // 1 - state
    // Needs floatTarget and leaves byteTarget unused.
    FloatOnOff,   // 1.0 or 0.0 into a float
    // Needs both byteTarget and floatTarget, which are written together so that the flag and the
    // gain agree.
    VcaPan,       // byte, and the pan gain 1.0 or 0.0
    // Needs byteTarget and an LFO. The byte is stored first, then the rate is worked out again,
    // whether sync went on or off.
    LfoSync,      // then the LFO's rate in hertz
    // The handler sets the flag on the timbre's own LFO only; it does not write to the LFOs of the
    // voices.
    LfoEnvelope,  // also the timbre LFO's one-shot flag
    // State 0 is "GLOBAL". Going to state 1 only stores the byte and lets the LFOs run on.
    LfoType,      // back to "GLOBAL" restarts the LFO in every voice of the timbre
    // Whether the LFO is global is read from the byte stored by the LfoType row of the same LFO,
    // so both rows must name the same TimbreLfo.
    LfoKbReset,   // restarts the LFO while it is global
    // The row names no target, because the handler writes its fixed settings fields itself. The
    // mode also depends on whether the group is in unison at that moment.
    OscSync,      // sync mode, effective pitch, the voices' detune factors
    // No target here or for Unison: the state goes to the group's own setter as a bool, not
    // straight into a field.
    Mono,
    Unison,
    // The byte is cleared before the voices are released, so the release already finds the pedal
    // off in the settings.
    Sustain,  // off releases the voices the pedal held
};

// An aggregate filled by position: a row that needs a later member passes nullptr for the ones
// before it, as the LFO rows do for floatTarget and groupTarget. Members left out keep their
// defaults, so a new member belongs at the end.
struct TimbreSwitchRow {
    // Compared whole and with case by timbreSwitchRow, so it must match the caller's text exactly.
    // Renaming a key breaks the build of each caller still using the old one.
    std::string_view key;
    // Takes the panel as an argument, so the row can be a compile-time constant and still reach
    // the live toggle. One toggle carries the state and change flag of both timbres.
    BaseToggle& (*element)(PanelState&);
    SwitchRule rule;
    // Being a pointer to member, it names the field without naming a timbre; the handler joins it
    // to the settings of the group it is working on.
    std::uint8_t TimbreSettings::*byteTarget = nullptr;
    float TimbreSettings::*floatTarget = nullptr;
    // For state kept in the voice group itself and not in its settings. The two byte targets have
    // different types, so a field of the wrong class does not compile.
    std::uint8_t TimbreVoiceGroup::*groupTarget = nullptr;
    // Must be set for the four Lfo rules. The other rules ignore it.
    TimbreLfo lfo = TimbreLfo::None;
};

// clang-format off
inline constexpr std::array<TimbreSwitchRow, 57> TIMBRE_SWITCHES = [] {
    using R = SwitchRule;
    using L = TimbreLfo;
    using S = TimbreSettings;
    using G = TimbreVoiceGroup;
    using P = PanelState;
    // The count stands both here and in the declaration above. An extra row is a compile error,
    // but a missing one leaves a last row with an empty key and a null element, which would crash
    // if applied. Row order matters only through the indices that timbreSwitchRow returns.
    return std::array<TimbreSwitchRow, 57>{{
        {"pitchLfoOsc1", [](P& p) -> BaseToggle& { return p.pitchLfoOsc1; }, R::Byte, &S::pitchLfoOsc1_},
        {"pitchLfoOsc2", [](P& p) -> BaseToggle& { return p.pitchLfoOsc2; }, R::Byte, &S::pitchLfoOsc2_},
        {"pitchLfoModulationOsc", [](P& p) -> BaseToggle& { return p.pitchLfoModulationOsc; }, R::Byte, &S::pitchLfoModulationOsc_},
        {"pitchLfoDetune", [](P& p) -> BaseToggle& { return p.pitchLfoDetune; }, R::Byte, &S::pitchLfoDetune_},
        {"pitchLfoEnvelope", [](P& p) -> BaseToggle& { return p.pitchLfoEnvelope; }, R::LfoEnvelope, &S::pitchLfoEnvelope_, nullptr, nullptr, L::Pitch},
        {"pitchLfoKbReset", [](P& p) -> BaseToggle& { return p.pitchLfoKbReset; }, R::LfoKbReset, &S::pitchLfoKbReset_, nullptr, nullptr, L::Pitch},
        {"pitchLfoGlobalPerVoice", [](P& p) -> BaseToggle& { return p.pitchLfoGlobalPerVoice; }, R::LfoType, &S::pitchLfoGlobalPerVoice_, nullptr, nullptr, L::Pitch},
        {"pitchLfoSync", [](P& p) -> BaseToggle& { return p.pitchLfoSync; }, R::LfoSync, &S::pitchLfoSync_, nullptr, nullptr, L::Pitch},
        {"pitchLfoResetOnStart", [](P& p) -> BaseToggle& { return p.pitchLfoResetOnStart; }, R::Byte, &S::pitchLfoResetOnStart_},
        {"lfo1Env", [](P& p) -> BaseToggle& { return p.lfo1Env; }, R::LfoEnvelope, &S::lfo1Env_, nullptr, nullptr, L::Lfo1},
        {"lfo1KbReset", [](P& p) -> BaseToggle& { return p.lfo1KbReset; }, R::LfoKbReset, &S::lfo1KbReset_, nullptr, nullptr, L::Lfo1},
        {"lfo1GlobalPerVoice", [](P& p) -> BaseToggle& { return p.lfo1GlobalPerVoice; }, R::LfoType, &S::lfo1GlobalPerVoice_, nullptr, nullptr, L::Lfo1},
        {"lfo1Sync", [](P& p) -> BaseToggle& { return p.lfo1Sync; }, R::LfoSync, &S::lfo1Sync_, nullptr, nullptr, L::Lfo1},
        {"lfo1ResetOnStart", [](P& p) -> BaseToggle& { return p.lfo1ResetOnStart; }, R::Byte, &S::lfo1ResetOnStart_},
        {"lfo1Invert", [](P& p) -> BaseToggle& { return p.lfo1Invert; }, R::Byte, &S::lfo1Invert_},
        {"lfo1RandomRateKnobBehavior", [](P& p) -> BaseToggle& { return p.lfo1RandomRateKnobBehavior; }, R::Byte, &S::lfo1RandomRateKnob_},
        {"lfo2Env", [](P& p) -> BaseToggle& { return p.lfo2Env; }, R::LfoEnvelope, &S::lfo2Env_, nullptr, nullptr, L::Lfo2},
        {"lfo2KbReset", [](P& p) -> BaseToggle& { return p.lfo2KbReset; }, R::LfoKbReset, &S::lfo2KbReset_, nullptr, nullptr, L::Lfo2},
        {"lfo2GlobalPerVoice", [](P& p) -> BaseToggle& { return p.lfo2GlobalPerVoice; }, R::LfoType, &S::lfo2GlobalPerVoice_, nullptr, nullptr, L::Lfo2},
        {"lfo2Sync", [](P& p) -> BaseToggle& { return p.lfo2Sync; }, R::LfoSync, &S::lfo2Sync_, nullptr, nullptr, L::Lfo2},
        {"lfo2ResetOnStart", [](P& p) -> BaseToggle& { return p.lfo2ResetOnStart; }, R::Byte, &S::lfo2ResetOnStart_},
        {"lfo2Invert", [](P& p) -> BaseToggle& { return p.lfo2Invert; }, R::Byte, &S::lfo2Invert_},
        {"lfo2RandomRateKnobBehavior", [](P& p) -> BaseToggle& { return p.lfo2RandomRateKnobBehavior; }, R::Byte, &S::lfo2RandomRateKnob_},
        {"modulationOscillatorAudio", [](P& p) -> BaseToggle& { return p.modulationOscillatorAudio; }, R::Byte, &S::modulationOscillatorAudio_},
        {"modulationOscillatorKbTrack", [](P& p) -> BaseToggle& { return p.modulationOscillatorKbTrack; }, R::FloatOnOff, nullptr, &S::modulationOscillatorKbTrack_},
        {"modulationOscillatorKbReset", [](P& p) -> BaseToggle& { return p.modulationOscillatorKbReset; }, R::Byte, &S::modulationOscillatorKbReset_},
        {"modulationOscillatorUnipolar", [](P& p) -> BaseToggle& { return p.modulationOscillatorUnipolar; }, R::Inverted, &S::modulationOscillatorUnipolar_},
        {"modulationOscillatorGlide", [](P& p) -> BaseToggle& { return p.modulationOscillatorGlide; }, R::Byte, &S::modulationOscillatorGlide_},
        {"modulationOscillatorPitchOsc1", [](P& p) -> BaseToggle& { return p.modulationOscillatorPitchOsc1; }, R::Byte, &S::modulationOscillatorPitchOsc1_},
        {"modulationOscillatorPitchOsc2", [](P& p) -> BaseToggle& { return p.modulationOscillatorPitchOsc2; }, R::Byte, &S::modulationOscillatorPitchOsc2_},
        {"modulationOscillatorPwmOsc1", [](P& p) -> BaseToggle& { return p.modulationOscillatorPwmOsc1; }, R::Byte, &S::modulationOscillatorPwmOsc1_},
        {"modulationOscillatorPwmOsc2", [](P& p) -> BaseToggle& { return p.modulationOscillatorPwmOsc2; }, R::Byte, &S::modulationOscillatorPwmOsc2_},
        {"modulationOscillatorFilter1", [](P& p) -> BaseToggle& { return p.modulationOscillatorFilter1; }, R::Byte, &S::modulationOscillatorFilter1_},
        {"modulationOscillatorFilter2", [](P& p) -> BaseToggle& { return p.modulationOscillatorFilter2; }, R::Byte, &S::modulationOscillatorFilter2_},
        {"modulationOscillatorVcaPan", [](P& p) -> BaseToggle& { return p.modulationOscillatorVcaPan; }, R::VcaPan, &S::modulationOscillatorVcaPan_, &S::modulationOscillatorVcaPanGain_},
        {"oscillatorsSync", [](P& p) -> BaseToggle& { return p.oscillatorsSync; }, R::OscSync},
        {"oscillator1Fm", [](P& p) -> BaseToggle& { return p.oscillator1Fm; }, R::Byte, &S::oscillator1Fm_},
        {"oscillator2Fm", [](P& p) -> BaseToggle& { return p.oscillator2Fm; }, R::Byte, &S::oscillator2Fm_},
        {"oscillator1Glide", [](P& p) -> BaseToggle& { return p.oscillator1Glide; }, R::Byte, &S::oscillator1Glide_},
        {"oscillator2Glide", [](P& p) -> BaseToggle& { return p.oscillator2Glide; }, R::Byte, &S::oscillator2Glide_},
        {"filter1HighPass", [](P& p) -> BaseToggle& { return p.filter1HighPass; }, R::Inverted, &S::filter1HighPass_},
        {"filtersLinkCutoffs", [](P& p) -> BaseToggle& { return p.filtersLinkCutoffs; }, R::Byte, &S::filtersLinkCutoffs_},
        {"filterEnvelopeVelocity", [](P& p) -> BaseToggle& { return p.filterEnvelopeVelocity; }, R::Byte, &S::filterEnvelopeVelocity_},
        {"filterEnvelopeLoop", [](P& p) -> BaseToggle& { return p.filterEnvelopeLoop; }, R::Byte, &S::filterEnvelopeLoop_},
        {"filterEnvelopeVoiceStealingMode", [](P& p) -> BaseToggle& { return p.filterEnvelopeVoiceStealingMode; }, R::Byte, &S::filterEnvelopeVoiceStealingMode_},
        {"filterEnvelopeMultiTrig", [](P& p) -> BaseToggle& { return p.filterEnvelopeMultiTrig; }, R::Byte, &S::filterEnvelopeMultiTrig_},
        {"vcaEnvelopeVelocity", [](P& p) -> BaseToggle& { return p.vcaEnvelopeVelocity; }, R::Byte, &S::vcaEnvelopeVelocity_},
        {"vcaEnvelopeLoop", [](P& p) -> BaseToggle& { return p.vcaEnvelopeLoop; }, R::Byte, &S::vcaEnvelopeLoop_},
        {"vcaEnvelopeVoiceStealingMode", [](P& p) -> BaseToggle& { return p.vcaEnvelopeVoiceStealingMode; }, R::Byte, &S::vcaEnvelopeVoiceStealingMode_},
        {"vcaEnvelopeMultiTrig", [](P& p) -> BaseToggle& { return p.vcaEnvelopeMultiTrig; }, R::Byte, &S::vcaEnvelopeMultiTrig_},
        {"vcaPanSpreadRandomize", [](P& p) -> BaseToggle& { return p.vcaPanSpreadRandomize; }, R::Byte, nullptr, nullptr, &G::vcaPanSpreadRandomize_},
        {"vcaPanSpreadFixedVoice", [](P& p) -> BaseToggle& { return p.vcaPanSpreadFixedVoice; }, R::Byte, nullptr, nullptr, &G::vcaPanSpreadFixedVoice_},
        {"vcaLfoPhaseSpread", [](P& p) -> BaseToggle& { return p.vcaLfoPhaseSpread; }, R::Byte, &S::vcaLfoPhaseSpread_},
        {"voiceControlMono", [](P& p) -> BaseToggle& { return p.voiceControlMono; }, R::Mono},
        {"voiceControlUnison", [](P& p) -> BaseToggle& { return p.voiceControlUnison; }, R::Unison},
        {"chordOn", [](P& p) -> BaseToggle& { return p.chordOn; }, R::Byte, nullptr, nullptr, &G::chordOn_},
        {"sustainOn", [](P& p) -> BaseToggle& { return p.sustainOn; }, R::Sustain, &S::sustainOn_},
    }};
}();
// clang-format on

consteval std::size_t timbreSwitchRow(std::string_view key) {
    // The search costs nothing at run time, since a consteval call leaves only the index in the
    // program. If two rows shared a key, the first would win.
    for (std::size_t i = 0; i < TIMBRE_SWITCHES.size(); ++i)
        if (TIMBRE_SWITCHES[i].key == key) return i;
    // Not a run-time exception: evaluating it during compilation is an error, so an unknown key is
    // caught by the build.
    throw "unknown per-timbre switch";
}
