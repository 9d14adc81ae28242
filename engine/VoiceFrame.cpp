#include "engine/VoiceFrame.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>

#include "dsp/Lanes.h"
#include "dsp/LookupTables.h"
#include "engine/VoiceControlBlock.h"

namespace {

constexpr float SMALLEST_LEVEL = 1.1754944e-38f;
constexpr float FLOOR_DECIBELS = -758.5956f;  // decibels of SMALLEST_LEVEL
constexpr float PI = 3.14159265f;

}  // namespace

std::uint16_t toWord(float x) {
    if (!(x > 0.0f)) return 0;
    if (x >= 65535.0f) return 65535;
    return static_cast<std::uint16_t>(x);
}

std::uint16_t attenuatorWord(float db) {
    if (!(db >= -100.0f)) return 65535;
    return toWord((1.0f - std::min(1.0f + db / 100.0f, 1.0f)) * 65535.0f);
}

float decibels(float x) {
    const float limited = x > SMALLEST_LEVEL ? std::min(x, 1.0f) : SMALLEST_LEVEL;
    return 20.0f * std::log10(limited);
}

float complementDecibels(float x) {
    if (!(x <= 1.0f)) return FLOOR_DECIBELS;
    return 20.0f * std::log10(std::min(1.0f - x, 1.0f));
}

PeriodWords computePeriodWords(const TimbreSettings& s,
                               std::span<const float, MOD_DEST_FLOATS> dest) {
    using namespace VoiceWord;
    PeriodWords out;
    FrameWords& w = out.words;

    const float m1 = s.oscillator1WaveshapeMix_ + destRow(dest, ModMapDest::Osc1WaveMix, 0);
    const float t1 = s.oscillator1TriRampAngle_ + destRow(dest, ModMapDest::Osc1TriSaw, 0);
    w[OSC1_PULSE] = attenuatorWord(decibels(m1) - 3.0f);
    w[OSC1_TRIANGLE] = attenuatorWord(complementDecibels(m1) + complementDecibels(t1));
    w[OSC1_RAMP] = attenuatorWord(complementDecibels(m1) + decibels(t1));

    const float m2 = s.oscillator2WaveshapeMix_ + destRow(dest, ModMapDest::Osc2WaveMix, 0);
    const float t2 = s.oscillator2TriRampAngle_ + destRow(dest, ModMapDest::Osc2TriSaw, 0);
    w[OSC2_PULSE] = attenuatorWord(decibels(m2) - 3.0f);
    w[OSC2_TRIANGLE] = attenuatorWord(complementDecibels(m2) + complementDecibels(t2));
    w[OSC2_RAMP] = attenuatorWord(complementDecibels(m2) + decibels(t2));

    const float c = s.mixerClipping_ + destRow(dest, ModMapDest::MixClipping, 0);
    const float k = c <= 1.0f ? std::min(1.0f - c, 1.0f) : 0.0f;
    // Clipping range 1 is "high".
    w[MIXER_CLIPPING] = s.mixerClippingRange_ == 1 ? 0 : attenuatorWord(-3.0f * clampUnit(c));
    w[OSC1_LEVEL] =
        attenuatorWord(-23.0f * k + decibels(s.mixerOsc1_ + destRow(dest, ModMapDest::MixOsc1, 0)));
    w[OSC2_LEVEL] =
        attenuatorWord(-23.0f * k + decibels(s.mixerOsc2_ + destRow(dest, ModMapDest::MixOsc2, 0)));
    w[RING_MOD_LEVEL] = attenuatorWord(
        -18.0f * k + decibels(s.mixerRingMod_ + destRow(dest, ModMapDest::MixRingMod, 0)));
    w[MOD_OSC_LEVEL] = attenuatorWord(
        -23.0f * k + decibels(s.mixerModOsc_ + destRow(dest, ModMapDest::MixModOsc, 0)));
    w[NOISE_LEVEL] = attenuatorWord(
        -25.0f * k + decibels(s.mixerNoise_ + destRow(dest, ModMapDest::MixNoise, 0)));
    return out;
}

FilterLink linkFilters(const TimbreSettings& s) {
    FilterLink l{s.filter1Cutoff_,    s.filter2Cutoff_,         s.filter1Resonance_,
                 s.filter2Resonance_, s.filter1EnvelopeAmount_, s.filter2EnvelopeAmount_};
    if (s.filtersLinkCutoffs_ == 0) return l;
    switch (s.filterLinkMode_) {
        case 0:
            l.f1 = l.f2 + l.f1 - 0.5f;
            break;
        case 1:
            l.f1 = l.f1 - l.f2 + 0.5f;
            break;
        case 2:
            l.f1 = l.f2 + l.f1 - 0.5f;
            l.r1 = l.r1 + l.r2 - 0.5f;
            l.e1 = l.e1 + l.e2;
            break;
        default:
            break;
    }
    return l;
}

float stepGlide(Orvo::Glide& glide, float t, float glideTime) {
    glide.time_ = glideTime;
    float g = glide.currentNote_;
    switch (glide.type_) {
        case Orvo::Glide::CONSTANT_RATE:
        case Orvo::Glide::CONSTANT_TIME: {
            float step = 0.0f;
            if (glide.type_ == Orvo::Glide::CONSTANT_TIME) {
                if (t != glide.lastTarget_) {
                    glide.distance_ = std::fabs(t - g);
                    glide.lastTarget_ = t;
                }
                step = glide.distance_ * glide.samplePeriod_ / glideTime;
            } else {
                step = glide.scale_ * glide.samplePeriod_ / glideTime;
            }
            // A zero time jumps; checking it first also keeps 0 / 0 out of the note.
            if (!(glideTime > 0.0f) || step >= std::fabs(g - t)) {
                g = t;
            } else {
                g += t > g ? step : -step;
            }
            break;
        }
        case Orvo::Glide::EXPONENTIAL: {
            const float k = clampUnit(0.0014f / (0.0014f + glideTime * 12.0f));
            glide.state_ += k * (t - glide.state_);
            g = glide.state_;
            break;
        }
        default:
            break;
    }
    glide.currentNote_ = g;
    return g;
}

namespace {

using Orvo::FloatLanes;
using Orvo::IntLanes;

// Every lane below does the scalar code's operations in the scalar code's order, so the words
// are the same bits as frame-by-frame code would give.
FloatLanes lanes(float x) {
    return Orvo::broadcastLanes(x);
}

FloatLanes framesOf(const float* frames, int first) {
    FloatLanes v;
    std::memcpy(&v, frames + first, sizeof v);
    return v;
}

FloatLanes rowLanes(std::span<const float, MOD_DEST_FLOATS> rows, ModMapDest d, int first) {
    return framesOf(rows.data() + static_cast<int>(d) * FRAMES_PER_PERIOD, first);
}

FloatLanes select(IntLanes when, FloatLanes a, FloatLanes b) {
    return when ? a : b;
}

FloatLanes clampUnitLanes(FloatLanes x) {
    const FloatLanes zero{};
    const FloatLanes one = lanes(1.0f);
    return Orvo::minLanes(Orvo::maxLanes(x, zero), one);  // NaN reads as 0
}

FloatLanes pow4Lanes(FloatLanes x) {
    return x * x * x * x;
}

// toWord on each lane: the conversion sees only 0..65535.
IntLanes toWordLanes(FloatLanes x) {
    const FloatLanes zero{};
    const FloatLanes top = lanes(65535.0f);
    x = Orvo::minLanes(Orvo::maxLanes(x, zero), top);
    return __builtin_convertvector(x, IntLanes);
}

IntLanes tableIndexLanes(FloatLanes unit) {
    return __builtin_convertvector(clampUnitLanes(unit) * 16383.0f, IntLanes);
}

// 32767.5 + x' 32767.5 with x' = x limited to -1..1 (NaN reads as 0).
IntLanes bipolarWordLanes(FloatLanes x) {
    x = x == x ? x : FloatLanes{};
    const FloatLanes lo = lanes(-1.0f);
    const FloatLanes hi = lanes(1.0f);
    x = Orvo::minLanes(hi, Orvo::maxLanes(lo, x));
    return toWordLanes(32767.5f + x * 32767.5f);
}

template <typename T, std::size_t N>
FloatLanes gather(const std::array<T, N>& table, IntLanes i) {
    return FloatLanes{static_cast<float>(table[static_cast<std::size_t>(i[0])]),
                      static_cast<float>(table[static_cast<std::size_t>(i[1])]),
                      static_cast<float>(table[static_cast<std::size_t>(i[2])]),
                      static_cast<float>(table[static_cast<std::size_t>(i[3])])};
}

template <typename T, std::size_t N>
IntLanes gatherWords(const std::array<T, N>& table, IntLanes i) {
    return IntLanes{table[static_cast<std::size_t>(i[0])], table[static_cast<std::size_t>(i[1])],
                    table[static_cast<std::size_t>(i[2])], table[static_cast<std::size_t>(i[3])]};
}

struct PointLanes {
    FloatLanes note;
    FloatLanes dacValue;
};

PointLanes gatherPoints(const OscillatorTuning& points, IntLanes i) {
    PointLanes p;
    for (int k = 0; k < Orvo::LANES; ++k) {
        const TuningPoint& point = points[static_cast<std::size_t>(i[k])];
        p.note[k] = point.note;
        p.dacValue[k] = point.dacValue;
    }
    return p;
}

FloatLanes interpolateLanes(const PointLanes& lo, const PointLanes& hi, FloatLanes n) {
    const FloatLanes span = hi.note - lo.note;
    const FloatLanes line = lo.dacValue + (n - lo.note) / span * (hi.dacValue - lo.dacValue);
    return select(span == FloatLanes{}, lo.dacValue, line);
}

// Points (n - 24, n + 1 - 24) truncated, for notes from 24 up to below top; other lanes get 0.
IntLanes lowerPointLanes(FloatLanes n, IntLanes inside) {
    const FloatLanes safe = select(inside, n, lanes(24.0f));
    return __builtin_convertvector(safe, IntLanes) - 24;
}
IntLanes upperPointLanes(FloatLanes n, IntLanes inside) {
    const FloatLanes safe = select(inside, n, lanes(24.0f));
    return __builtin_convertvector(safe + 1.0f, IntLanes) - 24;
}

// DAC value of note n through oscillator 1 or 2 tuning points (extrapolating past the ends).
FloatLanes oscillatorDacLanes(const OscillatorTuning& points, FloatLanes n) {
    const IntLanes top = n >= 127.0f;
    const IntLanes inside = (n >= 24.0f) & ~top;
    const IntLanes lo = top ? IntLanes{} + 102 : (inside ? lowerPointLanes(n, inside) : IntLanes{});
    const IntLanes hi =
        top ? IntLanes{} + 103 : (inside ? upperPointLanes(n, inside) : IntLanes{} + 1);
    return interpolateLanes(gatherPoints(points, lo), gatherPoints(points, hi), n);
}

// DAC value of the modulation oscillator, whose points end at note 103.
FloatLanes modOscillatorDacLanes(const OscillatorTuning& points, FloatLanes n) {
    const IntLanes top = n >= 103.0f;
    const IntLanes inside = (n >= 24.0f) & ~top;
    const FloatLanes between =
        interpolateLanes(gatherPoints(points, lowerPointLanes(n, inside)),
                         gatherPoints(points, upperPointLanes(n, inside)), n);
    // Below note 24: the line from (-60.3763, -1) to point 0.
    const float span = points[0].note + 60.3763f;
    const FloatLanes below = span == 0.0f
                                 ? lanes(points[0].dacValue)
                                 : (n + 60.3763f) / span * (1.0f + points[0].dacValue) - 1.0f;
    return select(top, lanes(points[79].dacValue), select(inside, between, below));
}

void putWord(std::array<FrameWords, FRAMES_AT_ONCE>& words, int index, IntLanes value) {
    for (int k = 0; k < FRAMES_AT_ONCE; ++k) {
        words[static_cast<std::size_t>(k)][static_cast<std::size_t>(index)] =
            static_cast<std::uint16_t>(value[k]);
    }
}

}  // namespace

float stepFrameState(VoiceControlBlock& voice, const TimbreSettings& s,
                     std::span<const float, MOD_DEST_FLOATS> dest, int f) {
    const float spread = s.vcaPanSpread_ + destRow(dest, ModMapDest::VcaPanSpread, f);
    voice.panSpread_ = spread;
    const float sp = spread * voice.spreadPosition_;
    const float q = s.vcaLfoPhaseSpread_ != 0 ? clampUnit(sp + 0.5f) : 0.0f;
    voice.lfo1_.phaseOffset_ = s.lfo1GlobalPerVoice_ == 1 ? q * PI : 0.0f;
    voice.lfo2_.phaseOffset_ = s.lfo2GlobalPerVoice_ == 1 ? q * PI : 0.0f;
    return voice.fadeSlew_.process();
}

void computeFrameWords(const VoiceControlBlock& voice, const TimbreSettings& s,
                       std::span<const float, MOD_DEST_FLOATS> dest, const FilterLink& link,
                       const FrameInputs& in, int first,
                       std::array<FrameWords, FRAMES_AT_ONCE>& w) {
    using namespace VoiceWord;
    using enum ModMapDest;
    const int f = first;
    auto row = [&](ModMapDest d) { return rowLanes(dest, d, f); };
    const FloatLanes g = framesOf(in.glided.data(), f);
    const FloatLanes t = framesOf(in.target.data(), f);
    const FloatLanes ev = framesOf(in.ev.data(), f);
    const FloatLanes ef = framesOf(in.ef.data(), f);
    const FloatLanes d1 = framesOf(in.d1.data(), f);
    const FloatLanes zero{};

    // Modulation-oscillator routing.
    const FloatLanes am = clampUnitLanes(s.modulationOscillatorVcaAmount_ + row(ModOscVcaAmount));
    const FloatLanes ap = clampUnitLanes(s.modulationOscillatorPwmAmount_ + row(ModOscPwmAmount));
    const FloatLanes ah =
        clampUnitLanes(s.modulationOscillatorPitchAmount_ + row(ModOscPitchAmount));
    const FloatLanes af =
        clampUnitLanes(s.modulationOscillatorFilterAmount_ + row(ModOscFilterAmount));
    putWord(w, MOD_OSC_TO_FILTER, toWordLanes((1.0f - af) * 45874.5f));
    putWord(w, MOD_OSC_TO_PULSE_WIDTH, toWordLanes((1.0f - ap) * 45874.5f));
    putWord(w, MOD_OSC_TO_PITCH, toWordLanes((1.0f - ah) * 49151.25f));
    const IntLanes toVca = gatherWords(logCodeTable, toWordLanes(am * 9830.25f * ev));
    putWord(w, MOD_OSC_TO_VCA, toVca);
    putWord(w, MOD_OSC_TO_VCA_COPY, toVca);

    // FM depths.
    const FloatLanes x = clampUnitLanes(s.oscillatorsFmAmount_ + row(OscFmAmount));
    const FloatLanes z1 =
        s.oscillator1FmMinAmount_ + (s.oscillator1FmMaxAmount_ - s.oscillator1FmMinAmount_) * x;
    const FloatLanes z2 =
        s.oscillator2FmMinAmount_ + (s.oscillator2FmMaxAmount_ - s.oscillator2FmMinAmount_) * x;
    const float o1 = s.oscillator1Fm_ != 0 ? 1.0f : 0.0f;
    const float o2 = s.oscillator2Fm_ != 0 ? 1.0f : 0.0f;
    putWord(
        w, OSC1_FM,
        toWordLanes(pow4Lanes(1.0f - o1 * gather(responseCurve1, tableIndexLanes(z1))) * 65535.0f));
    putWord(
        w, OSC2_FM,
        toWordLanes(pow4Lanes(1.0f - o2 * gather(responseCurve1, tableIndexLanes(z2))) * 65535.0f));

    // Pulse widths through the voice's calibration.
    const VoiceCalibration& cal = voice.voiceCalibration_;
    const FloatLanes w1 = clampUnitLanes(s.oscillator1PulseWidth_ + row(Osc1Pw));
    const FloatLanes w2 = clampUnitLanes(s.oscillator2PulseWidth_ + row(Osc2Pw));
    const auto [a1, b1] = cal.osc1Pulse;
    const auto [a2, b2] = cal.osc2Pulse;
    putWord(w, OSC1_PULSE_WIDTH, toWordLanes((a1 + (b1 - a1) * w1) * 65535.0f));
    putWord(w, OSC2_PULSE_WIDTH, toWordLanes((a2 + (b2 - a2) * w2) * 65535.0f));

    // Pan and VCA (the spread and fade already stepped frame by frame).
    const FloatLanes sp = (s.vcaPanSpread_ + row(VcaPanSpread)) * voice.spreadPosition_;
    const FloatLanes p = clampUnitLanes(s.vcaPan_ + row(VcaPan) + sp);
    const FloatLanes v =
        clampUnitLanes((s.vcaOffset_ + ev * s.vcaEnvelopeAmount_) *
                       (s.timbreVolume_ + row(TimbreVol)) * framesOf(in.fade.data(), f));
    FloatLanes rootP;
    FloatLanes rootQ;
    for (int k = 0; k < Orvo::LANES; ++k) {
        rootP[k] = std::sqrt(p[k]);
        rootQ[k] = std::sqrt(1.0f - p[k]);
    }
    putWord(w, VCA_PAN_P, toWordLanes(clampUnitLanes(v * rootP) * 65535.0f));
    putWord(w, VCA_PAN_1_MINUS_P, toWordLanes(clampUnitLanes(v * rootQ) * 65535.0f));

    // Cutoffs through the calibrated tables, then resonances.
    const FloatLanes k = d1 + in.bend + g - 60.0f;
    const FloatLanes e1 = link.e1 + row(Filter1EnvAmount);
    const FloatLanes e2 = link.e2 + row(Filter2EnvAmount);
    const FloatLanes c1 =
        clampUnitLanes(link.f1 + row(Filter1Cutoff) + row(FilterLinkedCutoff) + e1 * e1 * e1 * ef);
    const FloatLanes c2 =
        clampUnitLanes(link.f2 + row(Filter2Cutoff) + row(FilterLinkedCutoff) + e2 * e2 * e2 * ef);
    const FloatLanes note1 = gather(pitchTable, tableIndexLanes(c1));
    const FloatLanes note2 = gather(pitchTable, tableIndexLanes(c2));
    const float tune = in.globalTune - 15.48682f;
    const FloatLanes y1 = clampUnitLanes((tune + note1 + k * s.filter1KbTrack_) * 0.008361944f);
    const FloatLanes y2 = clampUnitLanes((tune + note2 + k * s.filter2KbTrack_) * 0.008361944f);
    putWord(w, FILTER1_CUTOFF, gatherWords(cal.vcf1Lut, tableIndexLanes(y1)));
    putWord(w, FILTER2_CUTOFF, gatherWords(cal.vcf2Lut, tableIndexLanes(y2)));
    FloatLanes s1 = clampUnitLanes(
        gather(responseCurve2, tableIndexLanes(clampUnitLanes(link.r1 + row(Filter1Res)))) -
        0.025f * y1 + 0.025f * (1.0f - y1));
    if (s.filter1HighPass_ == 0) s1 = s1 * 0.41f;
    const FloatLanes s2 = clampUnitLanes(
        gather(responseCurve2, tableIndexLanes(clampUnitLanes(link.r2 + row(Filter2Res)))) -
        0.025f * y2 + 0.025f * (1.0f - y2));
    putWord(w, FILTER1_RESONANCE, toWordLanes(pow4Lanes(1.0f - s1) * 65535.0f));
    putWord(w, FILTER2_RESONANCE, toWordLanes(pow4Lanes(1.0f - s2) * 65535.0f));

    // Pitches through the voice's tuning points.
    const bool mono = s.mono_ != 0;
    const FloatLanes la = framesOf(in.pitchLfo.data(), f);
    const FloatLanes detune = framesOf(in.detune.data(), f);
    const auto vi = static_cast<std::size_t>(voice.voiceNumber_);
    const float base1 = s.oscillator1Pitch_ + s.oscillator1Octave_ + in.globalTune + in.bend +
                        in.offsets[TUNED_OSC1];
    const FloatLanes n1 = base1 + 59.0f * row(Osc1Freq) + (s.oscillator1Glide_ != 0 ? g : t) +
                          (s.pitchLfoOsc1_ != 0 ? la : zero) + d1 + (mono ? 0.1f * detune : zero);
    const float base2 = s.oscillator2PitchEffective_ + s.oscillator2Octave_ + in.globalTune +
                        in.bend + in.offsets[TUNED_OSC2];
    const FloatLanes n2 = base2 + 59.0f * row(Osc2Freq) + (s.oscillator2Glide_ != 0 ? g : t) +
                          (s.pitchLfoOsc2_ != 0 ? la : zero) + d1 + (mono ? -0.1f * detune : zero);
    const float h = s.modulationOscillatorPitch_;
    const float baseM = in.globalTune + in.offsets[TUNED_MOD_OSC] + h * voice.modOscHighNote_ +
                        (1.0f - h) * voice.modOscLowNote_;
    const FloatLanes nm =
        baseM + 12.0f * row(ModOscFreq) + (s.pitchLfoModulationOsc_ != 0 ? la : zero) +
        s.modulationOscillatorKbTrack_ * ((s.modulationOscillatorGlide_ != 0 ? g : t) + in.bend -
                                          60.0f + framesOf(in.d2.data(), f));
    const auto& osc = voice.tuning_.points[vi];
    putWord(w, OSC1_PITCH, bipolarWordLanes(oscillatorDacLanes(osc[TUNED_OSC1], n1)));
    putWord(w, OSC2_PITCH, bipolarWordLanes(oscillatorDacLanes(osc[TUNED_OSC2], n2)));
    putWord(w, MOD_OSC_PITCH, bipolarWordLanes(modOscillatorDacLanes(osc[TUNED_MOD_OSC], nm)));
}

void writeFrame(std::span<std::uint8_t, board::VOICE_OUTPUT_BYTES> half, int frame, int voice,
                const FrameWords& words) {
    std::uint8_t* out = half.data() + static_cast<std::size_t>((frame * ENGINE_VOICES + voice) *
                                                               board::VOICE_FRAME_BYTES);
    constexpr int WORDS = board::VOICE_FRAME_WORDS - 2;
    if constexpr (std::endian::native == std::endian::little) {
        // The frame is little-endian words: the host's own layout.
        std::memcpy(out, words.data(), WORDS * sizeof(std::uint16_t));
    } else {
        for (int i = 0; i < WORDS; ++i) {
            const std::uint16_t word = words[static_cast<std::size_t>(i)];
            out[2 * i] = static_cast<std::uint8_t>(word & 0xff);
            out[2 * i + 1] = static_cast<std::uint8_t>(word >> 8);
        }
    }
}
