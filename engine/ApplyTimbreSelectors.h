// The per-timbre selectors of the apply pass: element, conversion of the index, settings field.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "elements/PanelState.h"
#include "engine/ApplyTimbreKnobs.h"
#include "engine/TimbreSettings.h"

// The conversion settles what a row must name: HalfSteps and Octave rows a float field,
// LfoWaveform and SyncType rows an integer field and an LFO, UserWaveform rows a byte field and an
// LFO, FilterOrder and ModOscWave rows no field at all.
enum class SelectorConversion : std::uint8_t {
    Plain,         // the index, into whichever of the three fields the row names
    HalfSteps,     // index / 2
    // Index 0 gives -12, index 1 gives 0 and index 2 gives +12.
    Octave,        // (index - 1) x 12 semitones
    LfoWaveform,   // waveform code, also into the timbre LFO
    UserWaveform,  // index, and the timbre LFO's user wave
    SyncType,      // index, then the LFO's rate in hertz
    FilterOrder,   // two routing switch bytes
    ModOscWave,    // four wave switch bytes, some kept
};

// Rows are filled by position, so a row with an integer or byte field passes nullptr for the
// targets before it. Reordering these members would break the table below.
struct TimbreSelectorRow {
    std::string_view key;
    // A plain function pointer, made from a lambda without captures, finds the element in
    // whichever PanelState it is given. The table thus holds no reference to a live panel and can
    // be constexpr.
    BaseIncDec& (*element)(PanelState&);
    SelectorConversion conversion;
    // The targets are pointers to members, so one row serves the settings of either timbre.
    float TimbreSettings::*floatTarget = nullptr;
    std::int32_t TimbreSettings::*intTarget = nullptr;
    std::uint8_t TimbreSettings::*byteTarget = nullptr;
    TimbreLfo lfo = TimbreLfo::None;
};

// clang-format off
inline constexpr std::array<TimbreSelectorRow, 19> TIMBRE_SELECTORS = [] {
    using C = SelectorConversion;
    using L = TimbreLfo;
    using S = TimbreSettings;
    using P = PanelState;
    // The size is written by hand: a row too many fails to compile, but a row too few leaves an
    // empty one at the end with a null element. Change both counts together with the rows.
    return std::array<TimbreSelectorRow, 19>{{
        {"pitchWheelRange", [](P& p) -> BaseIncDec& { return p.pitchWheelRange; }, C::Plain, &S::pitchWheelRange_},
        {"glideType", [](P& p) -> BaseIncDec& { return p.glideType; }, C::Plain, nullptr, &S::glideType_},
        {"filterEnvelopeVelocityCurve", [](P& p) -> BaseIncDec& { return p.filterEnvelopeVelocityCurve; }, C::Plain, nullptr, nullptr, &S::filterEnvelopeVelocityCurve_},
        {"vcaEnvelopeVelocityCurve", [](P& p) -> BaseIncDec& { return p.vcaEnvelopeVelocityCurve; }, C::Plain, nullptr, nullptr, &S::vcaEnvelopeVelocityCurve_},
        {"mixerClippingRange", [](P& p) -> BaseIncDec& { return p.mixerClippingRange; }, C::Plain, nullptr, &S::mixerClippingRange_},
        {"filter1KbTrack", [](P& p) -> BaseIncDec& { return p.filter1KbTrack; }, C::HalfSteps, &S::filter1KbTrack_},
        {"filter2KbTrack", [](P& p) -> BaseIncDec& { return p.filter2KbTrack; }, C::HalfSteps, &S::filter2KbTrack_},
        {"filterLinkMode", [](P& p) -> BaseIncDec& { return p.filterLinkMode; }, C::Plain, nullptr, &S::filterLinkMode_},
        {"filtersOrder", [](P& p) -> BaseIncDec& { return p.filtersOrder; }, C::FilterOrder},
        {"oscillator1Octave", [](P& p) -> BaseIncDec& { return p.oscillator1Octave; }, C::Octave, &S::oscillator1Octave_},
        {"oscillator2Octave", [](P& p) -> BaseIncDec& { return p.oscillator2Octave; }, C::Octave, &S::oscillator2Octave_},
        {"modulationOscillatorWaveshape", [](P& p) -> BaseIncDec& { return p.modulationOscillatorWaveshape; }, C::ModOscWave},
        {"lfo1Waveshape", [](P& p) -> BaseIncDec& { return p.lfo1Waveshape; }, C::LfoWaveform, nullptr, &S::lfo1Waveshape_, nullptr, L::Lfo1},
        {"lfo2Waveshape", [](P& p) -> BaseIncDec& { return p.lfo2Waveshape; }, C::LfoWaveform, nullptr, &S::lfo2Waveshape_, nullptr, L::Lfo2},
        {"lfo1UserWaveform", [](P& p) -> BaseIncDec& { return p.lfo1UserWaveform; }, C::UserWaveform, nullptr, nullptr, &S::lfo1UserWaveform_, L::Lfo1},
        {"lfo2UserWaveform", [](P& p) -> BaseIncDec& { return p.lfo2UserWaveform; }, C::UserWaveform, nullptr, nullptr, &S::lfo2UserWaveform_, L::Lfo2},
        {"pitchLfoSyncType", [](P& p) -> BaseIncDec& { return p.pitchLfoSyncType; }, C::SyncType, nullptr, &S::pitchLfoSyncType_, nullptr, L::Pitch},
        {"lfo1SyncType", [](P& p) -> BaseIncDec& { return p.lfo1SyncType; }, C::SyncType, nullptr, &S::lfo1SyncType_, nullptr, L::Lfo1},
        {"lfo2SyncType", [](P& p) -> BaseIncDec& { return p.lfo2SyncType; }, C::SyncType, nullptr, &S::lfo2SyncType_, nullptr, L::Lfo2},
    }};
}();
// clang-format on

consteval std::size_t timbreSelectorRow(std::string_view key) {
    // Gives the index of the first row with this key, so a duplicate key would hide the later row.
    for (std::size_t i = 0; i < TIMBRE_SELECTORS.size(); ++i)
        if (TIMBRE_SELECTORS[i].key == key) return i;
    // Reaching a throw keeps the call from being a constant expression, so a misspelt key stops
    // the build instead of failing at run time.
    throw "unknown per-timbre selector";
}
