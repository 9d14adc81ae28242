// The per-timbre knobs of the apply pass: element, settings field, frame, destination, conversion.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "elements/PanelState.h"
#include "engine/TimbreSettings.h"

// K: offered to quick assign, held while the map page picks a destination; S: held, never
// offered; P: always applied.
enum class KnobFrame : std::uint8_t { K, S, P };
// What a row does beyond storing its value: the converters write the target field first, whatever
// the conversion. Their switches have no default, so a new enumerator without a case of its own
// would behave like Store.
enum class KnobConversion : std::uint8_t {
    // Nothing is added to the write. Rows that name no conversion get this one, such as mixerOsc1.
    Store,
    // Used by three rows for each LFO, the rate knob and its low and high limits, because a moved
    // limit can change the rate too. Such a row must also name its LFO: with None nothing is
    // recomputed.
    Rate,           // then the LFO's rate in hertz is recomputed
    // The settings field keeps the value as it came, so -0.2 is stored there while the LFO's shape
    // becomes 0. The conversion goes straight to the pitch LFO and does not read the row's lfo.
    Shape,          // also the timbre pitch LFO's shape, limited to 0..1
    // The field keeps the unscaled pitch, from which a later change of sync can derive the
    // effective pitch again. A value of 7 gives 7 without sync and 13 with it.
    Osc2Pitch,      // also the effective pitch, times 13/7 under sync
    // The switches go on with each applied value, 0 included; turning the knob down does not
    // switch them off.
    FmAmount,       // also both FM switches on
    // The field keeps the knob value, and glideCurveIndex turns it into the table position whose
    // entry goes to glideTime_.
    Glide,          // also the glide time from the glide table
    // The write itself is the same as for Store. Only the destination differs, and with it the
    // slot of the restore value; while the cutoffs are not linked, the row's own destination
    // applies.
    Filter2Cutoff,  // offered as the linked cutoff while the cutoffs are linked
};
// The numeric values count: lfoRateDue uses them as bit numbers in a byte, so Pitch is mask 2,
// Lfo1 is 4 and Lfo2 is 8, and a value above 7 would not fit. None would set bit 0, which
// recomputeDueLfoRates clears without computing anything.
enum class TimbreLfo : std::uint8_t { None, Pitch, Lfo1, Lfo2 };

// Everything the shared handlers need to know about one knob, so a further knob of a known kind
// takes a row and no new handler. A row holds no object: the panel state and the timbre group are
// supplied when the row is applied.
struct TimbreKnobRow {
    // Read by timbreKnobRow. Keys have to be unique, since the first match wins.
    std::string_view key;
    // Returns the element itself and not a copy, so the handler reads and clears the flags of the
    // real knob. The lambdas in the table capture nothing, which lets them convert to this plain
    // pointer.
    BaseKnob& (*element)(PanelState&);
    // Applied to the settings of whichever group is being handled, so one row serves both timbres.
    // It must not be null, as the converters write through it without a check.
    float TimbreSettings::*target;
    // Chooses the path of a change through applyTimbreKnob. Only K rows also record their value in
    // restoreValues_.
    KnobFrame frame;
    // The number passed to quickAssignDestination and the index into restoreValues_, so no two K
    // rows may share one. The K rows use each number from 1 to 48 once, except 37. It is read for
    // K rows only; the 0 in the S and P rows is a filler.
    std::int8_t destination;
    KnobConversion conversion = KnobConversion::Store;
    // Read only by the Rate conversion, so rows of any other conversion can leave it at None.
    TimbreLfo lfo = TimbreLfo::None;
};

namespace timbre_knobs {
using F = KnobFrame;
using C = KnobConversion;
using L = TimbreLfo;
using S = TimbreSettings;
using P = PanelState;
}  // namespace timbre_knobs

// clang-format off
inline constexpr std::array<TimbreKnobRow, 69> TIMBRE_KNOBS = [] {
    using namespace timbre_knobs;
    // The row count stands here and in the type of TIMBRE_KNOBS, and both must follow the rows.
    // One row too many does not compile, but one too few does: the last entry would then be empty,
    // with a null element pointer that the handler would call.
    return std::array<TimbreKnobRow, 69>{{
        {"pitchLfoRate", [](P& p) -> BaseKnob& { return p.pitchLfoRate; }, &S::pitchLfoRate_, F::K, 5, C::Rate, L::Pitch},
        {"pitchLfoWaveshape", [](P& p) -> BaseKnob& { return p.pitchLfoWaveshape; }, &S::pitchLfoWaveshape_, F::K, 6, C::Shape},
        {"pitchLfoAmount", [](P& p) -> BaseKnob& { return p.pitchLfoAmount; }, &S::pitchLfoAmount_, F::K, 7},
        {"lfo1Rate", [](P& p) -> BaseKnob& { return p.lfo1Rate; }, &S::lfo1Rate_, F::K, 1, C::Rate, L::Lfo1},
        {"lfo1Amount", [](P& p) -> BaseKnob& { return p.lfo1Amount; }, &S::lfo1Amount_, F::K, 2},
        {"lfo2Rate", [](P& p) -> BaseKnob& { return p.lfo2Rate; }, &S::lfo2Rate_, F::K, 3, C::Rate, L::Lfo2},
        {"lfo2Amount", [](P& p) -> BaseKnob& { return p.lfo2Amount; }, &S::lfo2Amount_, F::K, 4},
        {"modulationOscillatorPitch", [](P& p) -> BaseKnob& { return p.modulationOscillatorPitch; }, &S::modulationOscillatorPitch_, F::K, 18},
        {"modulationOscillatorPitchAmount", [](P& p) -> BaseKnob& { return p.modulationOscillatorPitchAmount; }, &S::modulationOscillatorPitchAmount_, F::K, 19},
        {"modulationOscillatorPwmAmount", [](P& p) -> BaseKnob& { return p.modulationOscillatorPwmAmount; }, &S::modulationOscillatorPwmAmount_, F::K, 20},
        {"modulationOscillatorFilterAmount", [](P& p) -> BaseKnob& { return p.modulationOscillatorFilterAmount; }, &S::modulationOscillatorFilterAmount_, F::K, 21},
        {"modulationOscillatorVcaAmount", [](P& p) -> BaseKnob& { return p.modulationOscillatorVcaAmount; }, &S::modulationOscillatorVcaAmount_, F::K, 22},
        {"oscillatorsFmAmount", [](P& p) -> BaseKnob& { return p.oscillatorsFmAmount; }, &S::oscillatorsFmAmount_, F::K, 17, C::FmAmount},
        {"oscillator1Pitch", [](P& p) -> BaseKnob& { return p.oscillator1Pitch; }, &S::oscillator1Pitch_, F::K, 9},
        {"oscillator1PulseWidth", [](P& p) -> BaseKnob& { return p.oscillator1PulseWidth; }, &S::oscillator1PulseWidth_, F::K, 11},
        {"oscillator1TriRampAngle", [](P& p) -> BaseKnob& { return p.oscillator1TriRampAngle; }, &S::oscillator1TriRampAngle_, F::K, 10},
        {"oscillator1WaveshapeMix", [](P& p) -> BaseKnob& { return p.oscillator1WaveshapeMix; }, &S::oscillator1WaveshapeMix_, F::K, 12},
        {"oscillator2Pitch", [](P& p) -> BaseKnob& { return p.oscillator2Pitch; }, &S::oscillator2Pitch_, F::K, 13, C::Osc2Pitch},
        {"oscillator2PulseWidth", [](P& p) -> BaseKnob& { return p.oscillator2PulseWidth; }, &S::oscillator2PulseWidth_, F::K, 15},
        {"oscillator2TriRampAngle", [](P& p) -> BaseKnob& { return p.oscillator2TriRampAngle; }, &S::oscillator2TriRampAngle_, F::K, 14},
        {"oscillator2WaveshapeMix", [](P& p) -> BaseKnob& { return p.oscillator2WaveshapeMix; }, &S::oscillator2WaveshapeMix_, F::K, 16},
        {"mixerOsc1", [](P& p) -> BaseKnob& { return p.mixerOsc1; }, &S::mixerOsc1_, F::K, 25},
        {"mixerOsc2", [](P& p) -> BaseKnob& { return p.mixerOsc2; }, &S::mixerOsc2_, F::K, 26},
        // The ring-modulator and modulation-oscillator levels pair with 27 and 28 crosswise.
        {"mixerRingMod", [](P& p) -> BaseKnob& { return p.mixerRingMod; }, &S::mixerRingMod_, F::K, 27},
        {"mixerModOsc", [](P& p) -> BaseKnob& { return p.mixerModOsc; }, &S::mixerModOsc_, F::K, 28},
        {"mixerNoise", [](P& p) -> BaseKnob& { return p.mixerNoise; }, &S::mixerNoise_, F::K, 29},
        {"mixerClipping", [](P& p) -> BaseKnob& { return p.mixerClipping; }, &S::mixerClipping_, F::K, 30},
        {"voiceControlDetune", [](P& p) -> BaseKnob& { return p.voiceControlDetune; }, &S::voiceControlDetune_, F::K, 23},
        {"glide", [](P& p) -> BaseKnob& { return p.glide; }, &S::glide_, F::K, 24, C::Glide},
        {"filter1Cutoff", [](P& p) -> BaseKnob& { return p.filter1Cutoff; }, &S::filter1Cutoff_, F::K, 31},
        {"filter1Resonance", [](P& p) -> BaseKnob& { return p.filter1Resonance; }, &S::filter1Resonance_, F::K, 32},
        {"filter1EnvelopeAmount", [](P& p) -> BaseKnob& { return p.filter1EnvelopeAmount; }, &S::filter1EnvelopeAmount_, F::K, 33},
        {"filter2Cutoff", [](P& p) -> BaseKnob& { return p.filter2Cutoff; }, &S::filter2Cutoff_, F::K, 34, C::Filter2Cutoff},
        {"filter2Resonance", [](P& p) -> BaseKnob& { return p.filter2Resonance; }, &S::filter2Resonance_, F::K, 35},
        {"filter2EnvelopeAmount", [](P& p) -> BaseKnob& { return p.filter2EnvelopeAmount; }, &S::filter2EnvelopeAmount_, F::K, 36},
        {"filterEnvelopeAttack", [](P& p) -> BaseKnob& { return p.filterEnvelopeAttack; }, &S::filterEnvelopeAttack_, F::K, 38},
        {"filterEnvelopeDecay", [](P& p) -> BaseKnob& { return p.filterEnvelopeDecay; }, &S::filterEnvelopeDecay_, F::K, 39},
        {"filterEnvelopeSustain", [](P& p) -> BaseKnob& { return p.filterEnvelopeSustain; }, &S::filterEnvelopeSustain_, F::K, 40},
        {"filterEnvelopeRelease", [](P& p) -> BaseKnob& { return p.filterEnvelopeRelease; }, &S::filterEnvelopeRelease_, F::K, 41},
        {"vcaEnvelopeAttack", [](P& p) -> BaseKnob& { return p.vcaEnvelopeAttack; }, &S::vcaEnvelopeAttack_, F::K, 42},
        {"vcaEnvelopeDecay", [](P& p) -> BaseKnob& { return p.vcaEnvelopeDecay; }, &S::vcaEnvelopeDecay_, F::K, 43},
        {"vcaEnvelopeSustain", [](P& p) -> BaseKnob& { return p.vcaEnvelopeSustain; }, &S::vcaEnvelopeSustain_, F::K, 44},
        {"vcaEnvelopeRelease", [](P& p) -> BaseKnob& { return p.vcaEnvelopeRelease; }, &S::vcaEnvelopeRelease_, F::K, 45},
        {"timbreVolume", [](P& p) -> BaseKnob& { return p.timbreVolume; }, &S::timbreVolume_, F::K, 46},
        {"vcaPan", [](P& p) -> BaseKnob& { return p.vcaPan; }, &S::vcaPan_, F::K, 47},
        {"vcaPanSpread", [](P& p) -> BaseKnob& { return p.vcaPanSpread; }, &S::vcaPanSpread_, F::K, 48},
        {"pitchWheel", [](P& p) -> BaseKnob& { return p.pitchWheel; }, &S::pitchWheel_, F::K, 8},
        {"oscillator1FmMinAmount", [](P& p) -> BaseKnob& { return p.oscillator1FmMinAmount; }, &S::oscillator1FmMinAmount_, F::S, 0},
        {"oscillator1FmMaxAmount", [](P& p) -> BaseKnob& { return p.oscillator1FmMaxAmount; }, &S::oscillator1FmMaxAmount_, F::S, 0},
        {"oscillator2FmMinAmount", [](P& p) -> BaseKnob& { return p.oscillator2FmMinAmount; }, &S::oscillator2FmMinAmount_, F::S, 0},
        {"oscillator2FmMaxAmount", [](P& p) -> BaseKnob& { return p.oscillator2FmMaxAmount; }, &S::oscillator2FmMaxAmount_, F::S, 0},
        {"pitchLfoRateLowLimit", [](P& p) -> BaseKnob& { return p.pitchLfoRateLowLimit; }, &S::pitchLfoRateLowLimit_, F::P, 0, C::Rate, L::Pitch},
        {"pitchLfoRateHighLimit", [](P& p) -> BaseKnob& { return p.pitchLfoRateHighLimit; }, &S::pitchLfoRateHighLimit_, F::P, 0, C::Rate, L::Pitch},
        {"lfo1RateLowLimit", [](P& p) -> BaseKnob& { return p.lfo1RateLowLimit; }, &S::lfo1RateLowLimit_, F::P, 0, C::Rate, L::Lfo1},
        {"lfo1RateHighLimit", [](P& p) -> BaseKnob& { return p.lfo1RateHighLimit; }, &S::lfo1RateHighLimit_, F::P, 0, C::Rate, L::Lfo1},
        {"lfo2RateLowLimit", [](P& p) -> BaseKnob& { return p.lfo2RateLowLimit; }, &S::lfo2RateLowLimit_, F::P, 0, C::Rate, L::Lfo2},
        {"lfo2RateHighLimit", [](P& p) -> BaseKnob& { return p.lfo2RateHighLimit; }, &S::lfo2RateHighLimit_, F::P, 0, C::Rate, L::Lfo2},
        {"vcaEnvelopeAttackCurve", [](P& p) -> BaseKnob& { return p.vcaEnvelopeAttackCurve; }, &S::vcaEnvelopeAttackCurve_, F::P, 0},
        {"vcaEnvelopeDecayCurve", [](P& p) -> BaseKnob& { return p.vcaEnvelopeDecayCurve; }, &S::vcaEnvelopeDecayCurve_, F::P, 0},
        {"vcaEnvelopeReleaseCurve", [](P& p) -> BaseKnob& { return p.vcaEnvelopeReleaseCurve; }, &S::vcaEnvelopeReleaseCurve_, F::P, 0},
        {"vcaEnvelopeVelocityAmount", [](P& p) -> BaseKnob& { return p.vcaEnvelopeVelocityAmount; }, &S::vcaEnvelopeVelocityAmount_, F::P, 0},
        {"filterEnvelopeAttackCurve", [](P& p) -> BaseKnob& { return p.filterEnvelopeAttackCurve; }, &S::filterEnvelopeAttackCurve_, F::P, 0},
        {"filterEnvelopeDecayCurve", [](P& p) -> BaseKnob& { return p.filterEnvelopeDecayCurve; }, &S::filterEnvelopeDecayCurve_, F::P, 0},
        {"filterEnvelopeReleaseCurve", [](P& p) -> BaseKnob& { return p.filterEnvelopeReleaseCurve; }, &S::filterEnvelopeReleaseCurve_, F::P, 0},
        {"filterEnvelopeVelocityAmount", [](P& p) -> BaseKnob& { return p.filterEnvelopeVelocityAmount; }, &S::filterEnvelopeVelocityAmount_, F::P, 0},
        {"vcaEnvelopeAmount", [](P& p) -> BaseKnob& { return p.vcaEnvelopeAmount; }, &S::vcaEnvelopeAmount_, F::P, 0},
        {"vcaOffset", [](P& p) -> BaseKnob& { return p.vcaOffset; }, &S::vcaOffset_, F::P, 0},
        {"macro", [](P& p) -> BaseKnob& { return p.macro; }, &S::macro_, F::P, 0},
        {"modWheel", [](P& p) -> BaseKnob& { return p.modWheel; }, &S::modWheel_, F::P, 0},
    }};
}();
// clang-format on

// Row of a key, found while compiling: an unknown key does not build.
consteval std::size_t timbreKnobRow(std::string_view key) {
    // The search runs in the compiler and costs nothing at run time. "pitchLfoRate" gives 0,
    // "lfo1Rate" gives 3 and "modWheel", the last row, gives 68.
    for (std::size_t i = 0; i < TIMBRE_KNOBS.size(); ++i)
        if (TIMBRE_KNOBS[i].key == key) return i;
    // A throw cannot be part of a constant evaluation, and consteval demands one, so reaching this
    // line stops the build.
    throw "unknown per-timbre knob";
}
