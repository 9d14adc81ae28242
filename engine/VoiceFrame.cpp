#include "engine/VoiceFrame.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>

#include "dsp/LookupTables.h"
#include "engine/VoiceControlBlock.h"

namespace {

constexpr float SMALLEST_LEVEL = 1.1754944e-38f;
constexpr float FLOOR_DECIBELS = -758.5956f;  // decibels of SMALLEST_LEVEL
constexpr float PI = 3.14159265f;

float pow4(float x) {
    return x * x * x * x;
}

std::size_t tableIndex(float unit) {
    return static_cast<std::size_t>(static_cast<int>(clampUnit(unit) * 16383.0f));
}

// Interpolates (or extrapolates) between points lo and hi at note n.
float interpolate(const TuningPoint& lo, const TuningPoint& hi, float n) {
    const float span = hi.note - lo.note;
    if (span == 0.0f) return lo.dacValue;
    return lo.dacValue + (n - lo.note) / span * (hi.dacValue - lo.dacValue);
}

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

std::uint16_t bipolarWord(float x) {
    if (std::isnan(x)) x = 0.0f;
    const float limited = std::clamp(x, -1.0f, 1.0f);
    return toWord(32767.5f + limited * 32767.5f);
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

float oscillatorDacValue(const OscillatorTuning& points, float n) {
    std::size_t lo = 0;
    std::size_t hi = 1;
    if (n >= 127.0f) {
        lo = 102;
        hi = 103;
    } else if (n >= 24.0f) {
        lo = static_cast<std::size_t>(static_cast<int>(n) - 24);
        hi = static_cast<std::size_t>(static_cast<int>(n + 1.0f) - 24);
    }
    return interpolate(points[lo], points[hi], n);
}

float modOscillatorDacValue(const OscillatorTuning& points, float n) {
    if (n >= 103.0f) return points[79].dacValue;
    if (n >= 24.0f) {
        const auto lo = static_cast<std::size_t>(static_cast<int>(n) - 24);
        const auto hi = static_cast<std::size_t>(static_cast<int>(n + 1.0f) - 24);
        return interpolate(points[lo], points[hi], n);
    }
    // The line from (-60.3763, -1) to point 0.
    const float span = points[0].note + 60.3763f;
    if (span == 0.0f) return points[0].dacValue;
    return (n + 60.3763f) / span * (1.0f + points[0].dacValue) - 1.0f;
}

void computeFrameWords(VoiceControlBlock& voice, const TimbreSettings& s,
                       std::span<const float, MOD_DEST_FLOATS> dest, const FilterLink& link,
                       const FrameInputs& in, FrameWords& w) {
    using namespace VoiceWord;
    const int f = in.frame;
    const float g = in.glided;
    const float t = in.target;

    // Modulation-oscillator routing.
    const float am =
        clampUnit(s.modulationOscillatorVcaAmount_ + destRow(dest, ModMapDest::ModOscVcaAmount, f));
    const float ap =
        clampUnit(s.modulationOscillatorPwmAmount_ + destRow(dest, ModMapDest::ModOscPwmAmount, f));
    const float ah = clampUnit(s.modulationOscillatorPitchAmount_ +
                               destRow(dest, ModMapDest::ModOscPitchAmount, f));
    const float af = clampUnit(s.modulationOscillatorFilterAmount_ +
                               destRow(dest, ModMapDest::ModOscFilterAmount, f));
    w[MOD_OSC_TO_FILTER] = toWord((1.0f - af) * 45874.5f);
    w[MOD_OSC_TO_PULSE_WIDTH] = toWord((1.0f - ap) * 45874.5f);
    w[MOD_OSC_TO_PITCH] = toWord((1.0f - ah) * 49151.25f);
    w[MOD_OSC_TO_VCA] = logCodeTable[toWord(am * 9830.25f * in.ev)];
    w[MOD_OSC_TO_VCA_COPY] = w[MOD_OSC_TO_VCA];

    // FM depths.
    const float x = clampUnit(s.oscillatorsFmAmount_ + destRow(dest, ModMapDest::OscFmAmount, f));
    const float z1 =
        s.oscillator1FmMinAmount_ + (s.oscillator1FmMaxAmount_ - s.oscillator1FmMinAmount_) * x;
    const float z2 =
        s.oscillator2FmMinAmount_ + (s.oscillator2FmMaxAmount_ - s.oscillator2FmMinAmount_) * x;
    const float o1 = s.oscillator1Fm_ != 0 ? 1.0f : 0.0f;
    const float o2 = s.oscillator2Fm_ != 0 ? 1.0f : 0.0f;
    w[OSC1_FM] = toWord(pow4(1.0f - o1 * responseCurve1[tableIndex(z1)]) * 65535.0f);
    w[OSC2_FM] = toWord(pow4(1.0f - o2 * responseCurve1[tableIndex(z2)]) * 65535.0f);

    // Pulse widths through the voice's calibration.
    const VoiceCalibration& cal = voice.voiceCalibration_;
    const float w1 = clampUnit(s.oscillator1PulseWidth_ + destRow(dest, ModMapDest::Osc1Pw, f));
    const float w2 = clampUnit(s.oscillator2PulseWidth_ + destRow(dest, ModMapDest::Osc2Pw, f));
    const auto [a1, b1] = cal.osc1Pulse;
    const auto [a2, b2] = cal.osc2Pulse;
    w[OSC1_PULSE_WIDTH] = toWord((a1 + (b1 - a1) * w1) * 65535.0f);
    w[OSC2_PULSE_WIDTH] = toWord((a2 + (b2 - a2) * w2) * 65535.0f);

    // Pan, LFO phase spread (for the next frame), fade and VCA.
    const float spread = s.vcaPanSpread_ + destRow(dest, ModMapDest::VcaPanSpread, f);
    voice.panSpread_ = spread;
    const float sp = spread * voice.spreadPosition_;
    const float p = clampUnit(s.vcaPan_ + destRow(dest, ModMapDest::VcaPan, f) + sp);
    const float q = s.vcaLfoPhaseSpread_ != 0 ? clampUnit(sp + 0.5f) : 0.0f;
    voice.lfo1_.phaseOffset_ = s.lfo1GlobalPerVoice_ == 1 ? q * PI : 0.0f;
    voice.lfo2_.phaseOffset_ = s.lfo2GlobalPerVoice_ == 1 ? q * PI : 0.0f;
    voice.fadeSlew_.process();
    const float v = clampUnit((s.vcaOffset_ + in.ev * s.vcaEnvelopeAmount_) *
                              (s.timbreVolume_ + destRow(dest, ModMapDest::TimbreVol, f)) *
                              voice.fadeSlew_.value_);
    w[VCA_PAN_P] = toWord(clampUnit(v * std::sqrt(p)) * 65535.0f);
    w[VCA_PAN_1_MINUS_P] = toWord(clampUnit(v * std::sqrt(1.0f - p)) * 65535.0f);

    // Cutoffs through the calibrated tables, then resonances.
    const float k = in.d1 + in.bend + g - 60.0f;
    const float e1 = link.e1 + destRow(dest, ModMapDest::Filter1EnvAmount, f);
    const float e2 = link.e2 + destRow(dest, ModMapDest::Filter2EnvAmount, f);
    const float c1 =
        clampUnit(link.f1 + destRow(dest, ModMapDest::Filter1Cutoff, f) +
                  destRow(dest, ModMapDest::FilterLinkedCutoff, f) + e1 * e1 * e1 * in.ef);
    const float c2 =
        clampUnit(link.f2 + destRow(dest, ModMapDest::Filter2Cutoff, f) +
                  destRow(dest, ModMapDest::FilterLinkedCutoff, f) + e2 * e2 * e2 * in.ef);
    const float note1 = pitchTable[tableIndex(c1)];
    const float note2 = pitchTable[tableIndex(c2)];
    const float y1 =
        clampUnit((in.globalTune - 15.48682f + note1 + k * s.filter1KbTrack_) * 0.008361944f);
    const float y2 =
        clampUnit((in.globalTune - 15.48682f + note2 + k * s.filter2KbTrack_) * 0.008361944f);
    w[FILTER1_CUTOFF] = cal.vcf1Lut[tableIndex(y1)];
    w[FILTER2_CUTOFF] = cal.vcf2Lut[tableIndex(y2)];
    float s1 = clampUnit(
        responseCurve2[tableIndex(clampUnit(link.r1 + destRow(dest, ModMapDest::Filter1Res, f)))] -
        0.025f * y1 + 0.025f * (1.0f - y1));
    if (s.filter1HighPass_ == 0) s1 = s1 * 0.41f;
    const float s2 = clampUnit(
        responseCurve2[tableIndex(clampUnit(link.r2 + destRow(dest, ModMapDest::Filter2Res, f)))] -
        0.025f * y2 + 0.025f * (1.0f - y2));
    w[FILTER1_RESONANCE] = toWord(pow4(1.0f - s1) * 65535.0f);
    w[FILTER2_RESONANCE] = toWord(pow4(1.0f - s2) * 65535.0f);

    // Pitches through the voice's tuning points.
    const bool mono = s.mono_ != 0;
    const float la = in.pitchLfo;
    const TuningData& tuning = voice.tuning_;
    const auto vi = static_cast<std::size_t>(voice.voiceNumber_);
    const float n1 = s.oscillator1Pitch_ + s.oscillator1Octave_ + in.globalTune + in.bend +
                     in.offsets[TUNED_OSC1] + 59.0f * destRow(dest, ModMapDest::Osc1Freq, f) +
                     (s.oscillator1Glide_ != 0 ? g : t) + (s.pitchLfoOsc1_ != 0 ? la : 0.0f) +
                     in.d1 + (mono ? 0.1f * in.detune : 0.0f);
    const float n2 = s.oscillator2PitchEffective_ + s.oscillator2Octave_ + in.globalTune + in.bend +
                     in.offsets[TUNED_OSC2] + 59.0f * destRow(dest, ModMapDest::Osc2Freq, f) +
                     (s.oscillator2Glide_ != 0 ? g : t) + (s.pitchLfoOsc2_ != 0 ? la : 0.0f) +
                     in.d1 + (mono ? -0.1f * in.detune : 0.0f);
    const float h = s.modulationOscillatorPitch_;
    const float nm = in.globalTune + in.offsets[TUNED_MOD_OSC] + h * voice.modOscHighNote_ +
                     (1.0f - h) * voice.modOscLowNote_ +
                     12.0f * destRow(dest, ModMapDest::ModOscFreq, f) +
                     (s.pitchLfoModulationOsc_ != 0 ? la : 0.0f) +
                     s.modulationOscillatorKbTrack_ *
                         ((s.modulationOscillatorGlide_ != 0 ? g : t) + in.bend - 60.0f + in.d2);
    const auto& osc = tuning.points[vi];
    w[OSC1_PITCH] = bipolarWord(oscillatorDacValue(osc[TUNED_OSC1], n1));
    w[OSC2_PITCH] = bipolarWord(oscillatorDacValue(osc[TUNED_OSC2], n2));
    w[MOD_OSC_PITCH] = bipolarWord(modOscillatorDacValue(osc[TUNED_MOD_OSC], nm));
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
