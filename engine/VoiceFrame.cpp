#include "engine/VoiceFrame.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstddef>
#include <cstring>

#include "dsp/Lanes.h"
#include "dsp/LookupTables.h"
#include "engine/VoiceControlBlock.h"

namespace {

constexpr float SMALLEST_LEVEL = 1.1754944e-38f;
constexpr float FLOOR_DECIBELS = -758.5956f;  // decibels of SMALLEST_LEVEL

}  // namespace

float decibels(float x) {
    const float limited = x > SMALLEST_LEVEL ? std::min(x, 1.0f) : SMALLEST_LEVEL;
    return 20.0f * std::log10(limited);
}

float complementDecibels(float x) {
    if (!(x <= 1.0f)) return FLOOR_DECIBELS;
    return 20.0f * std::log10(std::min(1.0f - x, 1.0f));
}

PeriodDecibels::Level PeriodDecibels::newWaveLevel(float x) {
    return {decibels(x), complementDecibels(x)};
}

PeriodWords computePeriodWords(const TimbreSettings& s,
                               std::span<const float, MOD_DEST_FLOATS> dest, PeriodDecibels& db) {
    using namespace VoiceWord;
    PeriodWords out;
    FrameWords& w = out.words;

    const PeriodDecibels::Level m1 =
        db.waveLevel(0, s.oscillator1WaveshapeMix_ + destRow(dest, ModMapDest::Osc1WaveMix, 0));
    const PeriodDecibels::Level t1 =
        db.waveLevel(1, s.oscillator1TriRampAngle_ + destRow(dest, ModMapDest::Osc1TriSaw, 0));
    w[OSC1_PULSE] = attenuatorWord(m1.db - 3.0f);
    w[OSC1_TRIANGLE] = attenuatorWord(m1.complementDb + t1.complementDb);
    w[OSC1_RAMP] = attenuatorWord(m1.complementDb + t1.db);

    const PeriodDecibels::Level m2 =
        db.waveLevel(2, s.oscillator2WaveshapeMix_ + destRow(dest, ModMapDest::Osc2WaveMix, 0));
    const PeriodDecibels::Level t2 =
        db.waveLevel(3, s.oscillator2TriRampAngle_ + destRow(dest, ModMapDest::Osc2TriSaw, 0));
    w[OSC2_PULSE] = attenuatorWord(m2.db - 3.0f);
    w[OSC2_TRIANGLE] = attenuatorWord(m2.complementDb + t2.complementDb);
    w[OSC2_RAMP] = attenuatorWord(m2.complementDb + t2.db);

    const float c = s.mixerClipping_ + destRow(dest, ModMapDest::MixClipping, 0);
    const float k = c <= 1.0f ? std::min(1.0f - c, 1.0f) : 0.0f;
    // Clipping range 1 is "high".
    w[MIXER_CLIPPING] = s.mixerClippingRange_ == 1 ? 0 : attenuatorWord(-3.0f * clampUnit(c));
    auto level = [&](int i, float setting, ModMapDest d) {
        return db.mixerDecibels(i, setting + destRow(dest, d, 0));
    };
    w[OSC1_LEVEL] = attenuatorWord(-23.0f * k + level(0, s.mixerOsc1_, ModMapDest::MixOsc1));
    w[OSC2_LEVEL] = attenuatorWord(-23.0f * k + level(1, s.mixerOsc2_, ModMapDest::MixOsc2));
    w[RING_MOD_LEVEL] =
        attenuatorWord(-18.0f * k + level(2, s.mixerRingMod_, ModMapDest::MixRingMod));
    w[MOD_OSC_LEVEL] = attenuatorWord(-23.0f * k + level(3, s.mixerModOsc_, ModMapDest::MixModOsc));
    w[NOISE_LEVEL] = attenuatorWord(-25.0f * k + level(4, s.mixerNoise_, ModMapDest::MixNoise));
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

// The correctly rounded square root on each lane (x is never negative here).
FloatLanes sqrtLanes(FloatLanes x) {
#if defined(__SSE__)
    return _mm_sqrt_ps(x);
#else
    for (int k = 0; k < Orvo::LANES; ++k) x[k] = std::sqrt(x[k]);
    return x;
#endif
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

// The conversion alone, for x already within 0..65535: a clamp that cannot change x is left out.
IntLanes inRangeWordLanes(FloatLanes x) {
    return __builtin_convertvector(x, IntLanes);
}

// Table index of a unit value already within 0..1.
IntLanes unitIndexLanes(FloatLanes unit) {
    return __builtin_convertvector(unit * 16383.0f, IntLanes);
}

IntLanes tableIndexLanes(FloatLanes unit) {
    return unitIndexLanes(clampUnitLanes(unit));
}

// 32767.5 + x' 32767.5 with x' = x limited to -1..1 (NaN reads as 0).
IntLanes bipolarWordLanes(FloatLanes x) {
    x = x == x ? x : FloatLanes{};
    const FloatLanes lo = lanes(-1.0f);
    const FloatLanes hi = lanes(1.0f);
    x = Orvo::minLanes(hi, Orvo::maxLanes(lo, x));
    return inRangeWordLanes(32767.5f + x * 32767.5f);
}

// The lanes of an index that is never negative, read back through memory: one store and
// four loads cost fewer instructions than taking each lane out of the register (the empty
// statement keeps the compiler from turning the reads back into lane extracts).
using Indices = std::array<std::uint32_t, Orvo::LANES>;
[[gnu::always_inline]] inline Indices laneIndices(IntLanes i) {
    Indices a;
    std::memcpy(a.data(), &i, sizeof i);
    __asm__("" : "+m"(a));
    return a;
}

template <typename T, std::size_t N>
FloatLanes gather(const std::array<T, N>& table, IntLanes i) {
    const T* t = table.data();
    const Indices k = laneIndices(i);
    return FloatLanes{static_cast<float>(t[k[0]]), static_cast<float>(t[k[1]]),
                      static_cast<float>(t[k[2]]), static_cast<float>(t[k[3]])};
}

// Table words t[i] into the low (H = 0) or the high (H = 1) halves of v's lanes, each read
// straight into its place: a word pair is built as the table is read, with no lane assembly.
// The lanes of i are below 65536.
template <int H>
[[gnu::always_inline]] inline IntLanes insertTableWords(IntLanes v, const std::uint16_t* t,
                                                        IntLanes i) {
    v = Orvo::withLaneWord<H>(v, t[Orvo::laneWord<0>(i)]);
    v = Orvo::withLaneWord<2 + H>(v, t[Orvo::laneWord<2>(i)]);
    v = Orvo::withLaneWord<4 + H>(v, t[Orvo::laneWord<4>(i)]);
    v = Orvo::withLaneWord<6 + H>(v, t[Orvo::laneWord<6>(i)]);
    return v;
}

struct PointLanes {
    FloatLanes note;
    FloatLanes dacValue;
};

// A tuning point is four floats, loaded whole; note and DAC value are picked out of the four.
static_assert(sizeof(TuningPoint) == sizeof(FloatLanes) && offsetof(TuningPoint, note) == 0 &&
              offsetof(TuningPoint, dacValue) == 3 * sizeof(float));

FloatLanes pointLanes(const OscillatorTuning& points, std::uint32_t offset) {
    FloatLanes v;
    std::memcpy(&v, reinterpret_cast<const char*>(points.data()) + offset, sizeof v);
    return v;
}

[[gnu::always_inline]] inline PointLanes gatherPoints(const OscillatorTuning& points, IntLanes i) {
    const Indices offset = laneIndices(i * static_cast<int>(sizeof(TuningPoint)));
    const FloatLanes p0 = pointLanes(points, offset[0]);
    const FloatLanes p1 = pointLanes(points, offset[1]);
    const FloatLanes p2 = pointLanes(points, offset[2]);
    const FloatLanes p3 = pointLanes(points, offset[3]);
    // (note, dac) of points 0 and 1, then of points 2 and 3.
    const FloatLanes low = __builtin_shufflevector(p0, p1, 0, 3, 4, 7);
    const FloatLanes high = __builtin_shufflevector(p2, p3, 0, 3, 4, 7);
    return {__builtin_shufflevector(low, high, 0, 2, 4, 6),
            __builtin_shufflevector(low, high, 1, 3, 5, 7)};
}

FloatLanes interpolateLanes(const PointLanes& lo, const PointLanes& hi, FloatLanes n) {
    const FloatLanes span = hi.note - lo.note;
    const FloatLanes line = lo.dacValue + (n - lo.note) / span * (hi.dacValue - lo.dacValue);
    return select(span == FloatLanes{}, lo.dacValue, line);
}

// Points (n - 24, n + 1 - 24) truncated, n first held to 24..last + 0.5 (NaN reads as 24):
// notes inside keep their two points, lower ones get 0 and 1, higher ones last - 24 and the next.
struct PointIndices {
    IntLanes lo;
    IntLanes hi;
};
PointIndices pointIndexLanes(FloatLanes n, float last) {
    const FloatLanes safe = Orvo::minLanes(Orvo::maxLanes(n, lanes(24.0f)), lanes(last + 0.5f));
    return {__builtin_convertvector(safe, IntLanes) - 24,
            __builtin_convertvector(safe + 1.0f, IntLanes) - 24};
}

// DAC value of note n through oscillator 1 or 2 tuning points (extrapolating past the ends).
// Inline, so its constants are set up once a voice instead of once a call.
[[gnu::always_inline]] inline FloatLanes oscillatorDacLanes(const OscillatorTuning& points,
                                                            FloatLanes n) {
    const PointIndices i = pointIndexLanes(n, 126.0f);
    return interpolateLanes(gatherPoints(points, i.lo), gatherPoints(points, i.hi), n);
}

// DAC value of the modulation oscillator, whose points end at note 103.
// The modulation oscillator's values outside its points, worked out once a voice: below note 24
// the line from (-60.3763, -1) to point 0, from note 103 on the last point's value.
struct ModOscEnds {
    explicit ModOscEnds(const OscillatorTuning& points)
        : span(points[0].note + 60.3763f),
          spanLanes(lanes(span)),
          first(lanes(points[0].dacValue)),
          rise(lanes(1.0f + points[0].dacValue)),
          last(lanes(points[79].dacValue)) {}
    float span;
    FloatLanes spanLanes, first, rise, last;
};

FloatLanes modOscillatorDacLanes(const OscillatorTuning& points, const ModOscEnds& ends,
                                 FloatLanes n) {
    const IntLanes top = n >= 103.0f;
    const IntLanes inside = (n >= 24.0f) & ~top;
    const PointIndices i = pointIndexLanes(n, 102.0f);
    const FloatLanes between =
        interpolateLanes(gatherPoints(points, i.lo), gatherPoints(points, i.hi), n);
    const FloatLanes below =
        ends.span == 0.0f ? ends.first : (n + 60.3763f) / ends.spanLanes * ends.rise - 1.0f;
    return select(top, ends.last, select(inside, between, below));
}

// The per-frame words of four frames as the word pairs their rows are stored from: lane k
// (frame first + k) of pair i holds word i in its low and word i + 1 in its high half. Pair 14
// has only word 14 and pair 20 only word 21, in the high half; words 15 to 20 hold for the
// period.
struct FramePairs {
    IntLanes p6, p8, p10, p12, p14, p20, p22, p24, p26, p28;
};

// Two words side by side in each 32-bit lane, the first at the lower address.
IntLanes pairLanes(IntLanes first, IntLanes second) {
    return first | (second << 16);
}

// Stores lane k of a, b, c and d (words 2 at a time) as 16 bytes at out + k * stride: a 4 x 4
// transpose turns the four word pairs of every frame into one row.
void storeRows(std::uint8_t* out, std::size_t stride, IntLanes a, IntLanes b, IntLanes c,
               IntLanes d) {
    const IntLanes ab0 = __builtin_shufflevector(a, b, 0, 4, 1, 5);
    const IntLanes ab1 = __builtin_shufflevector(a, b, 2, 6, 3, 7);
    const IntLanes cd0 = __builtin_shufflevector(c, d, 0, 4, 1, 5);
    const IntLanes cd1 = __builtin_shufflevector(c, d, 2, 6, 3, 7);
    const std::array<IntLanes, FRAMES_AT_ONCE> rows = {
        __builtin_shufflevector(ab0, cd0, 0, 1, 4, 5),
        __builtin_shufflevector(ab0, cd0, 2, 3, 6, 7),
        __builtin_shufflevector(ab1, cd1, 0, 1, 4, 5),
        __builtin_shufflevector(ab1, cd1, 2, 3, 6, 7)};
    for (std::size_t k = 0; k < FRAMES_AT_ONCE; ++k) {
        std::memcpy(out + k * stride, &rows[k], sizeof(IntLanes));
    }
}

}  // namespace

namespace {

// What holds for the whole period, worked out once a voice and broadcast to the lanes.
struct PeriodLanes {
    explicit PeriodLanes(const VoiceControlBlock& voice, const TimbreSettings& s,
                         const FilterLink& link, const FrameInputs& in, IntLanes word20)
        : word20(word20),
          cal(voice.voiceCalibration_),
          osc(voice.tuning_.points[static_cast<std::size_t>(voice.voiceNumber_)]),
          modOscEnds(osc[TUNED_MOD_OSC]),
          logCodes(logCodeTable.data()),
          fmWords(fmDepthWordTable.data()) {
        modOscVcaAmount = lanes(s.modulationOscillatorVcaAmount_);
        modOscPwmAmount = lanes(s.modulationOscillatorPwmAmount_);
        modOscPitchAmount = lanes(s.modulationOscillatorPitchAmount_);
        modOscFilterAmount = lanes(s.modulationOscillatorFilterAmount_);
        fmAmount = lanes(s.oscillatorsFmAmount_);
        fm1Min = lanes(s.oscillator1FmMinAmount_);
        fm1Range = lanes(s.oscillator1FmMaxAmount_ - s.oscillator1FmMinAmount_);
        fm2Min = lanes(s.oscillator2FmMinAmount_);
        fm2Range = lanes(s.oscillator2FmMaxAmount_ - s.oscillator2FmMinAmount_);
        // FM off: 1 - 0 x depth, a word of 65535 whatever the (finite) curve entry.
        fm1Off = IntLanes{} + (s.oscillator1Fm_ != 0 ? 0 : static_cast<int>(0xffff0000u));
        fm2Off = IntLanes{} + (s.oscillator2Fm_ != 0 ? 0 : 0xffff);
        pulseWidth1 = lanes(s.oscillator1PulseWidth_);
        pulseWidth2 = lanes(s.oscillator2PulseWidth_);
        const auto [a1, b1] = cal.osc1Pulse;
        const auto [a2, b2] = cal.osc2Pulse;
        pulse1Low = lanes(a1);
        pulse1Range = lanes(b1 - a1);
        pulse2Low = lanes(a2);
        pulse2Range = lanes(b2 - a2);
        panSpread = lanes(s.vcaPanSpread_);
        spreadPosition = lanes(voice.spreadPosition_);
        pan = lanes(s.vcaPan_);
        vcaOffset = lanes(s.vcaOffset_);
        vcaEnvelopeAmount = lanes(s.vcaEnvelopeAmount_);
        volume = lanes(s.timbreVolume_);
        bend = lanes(in.bend);
        e1 = lanes(link.e1);
        e2 = lanes(link.e2);
        f1 = lanes(link.f1);
        f2 = lanes(link.f2);
        r1 = lanes(link.r1);
        r2 = lanes(link.r2);
        tune = lanes(in.globalTune - 15.48682f);
        kbTrack1 = lanes(s.filter1KbTrack_);
        kbTrack2 = lanes(s.filter2KbTrack_);
        // s1 x 1 is s1: s1 is held to 0..1 before.
        resonance1Scale = lanes(s.filter1HighPass_ != 0 ? 1.0f : 0.41f);
        mono = s.mono_ != 0;
        base1 = lanes(s.oscillator1Pitch_ + s.oscillator1Octave_ + in.globalTune + in.bend +
                      in.offsets[TUNED_OSC1]);
        base2 = lanes(s.oscillator2PitchEffective_ + s.oscillator2Octave_ + in.globalTune +
                      in.bend + in.offsets[TUNED_OSC2]);
        const float h = s.modulationOscillatorPitch_;
        baseM = lanes(in.globalTune + in.offsets[TUNED_MOD_OSC] + h * voice.modOscHighNote_ +
                      (1.0f - h) * voice.modOscLowNote_);
        glide1 = s.oscillator1Glide_ != 0;
        glide2 = s.oscillator2Glide_ != 0;
        glideM = s.modulationOscillatorGlide_ != 0;
        lfo1 = s.pitchLfoOsc1_ != 0;
        lfo2 = s.pitchLfoOsc2_ != 0;
        lfoM = s.pitchLfoModulationOsc_ != 0;
        modOscKbTrack = lanes(s.modulationOscillatorKbTrack_);
    }

    IntLanes word20;  // the period's word 20, in the low halves
    const VoiceCalibration& cal;
    const std::array<OscillatorTuning, TUNED_OSCILLATORS>& osc;
    const ModOscEnds modOscEnds;
    // Read once a voice: the stores of the words may alias the table's reference.
    const std::uint16_t* logCodes;
    const std::uint16_t* fmWords;
    IntLanes fm1Off, fm2Off;  // 65535 in word 21 and word 6 while that oscillator's FM is off
    FloatLanes modOscVcaAmount, modOscPwmAmount, modOscPitchAmount, modOscFilterAmount;
    FloatLanes fmAmount, fm1Min, fm1Range, fm2Min, fm2Range;
    FloatLanes pulseWidth1, pulseWidth2, pulse1Low, pulse1Range, pulse2Low, pulse2Range;
    FloatLanes panSpread, spreadPosition, pan, vcaOffset, vcaEnvelopeAmount, volume;
    FloatLanes bend, e1, e2, f1, f2, r1, r2, tune, kbTrack1, kbTrack2;
    FloatLanes base1, base2, baseM, modOscKbTrack;
    FloatLanes resonance1Scale;
    bool mono, glide1, glide2, glideM, lfo1, lfo2, lfoM;
};

// Per-frame words of frames first..first+3, one lane per frame.
void computeFrameWords(const PeriodLanes& c, std::span<const float, MOD_DEST_FLOATS> dest,
                       const FrameInputs& in, int first, FramePairs& w) {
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
    const FloatLanes am = clampUnitLanes(c.modOscVcaAmount + row(ModOscVcaAmount));
    const FloatLanes ap = clampUnitLanes(c.modOscPwmAmount + row(ModOscPwmAmount));
    const FloatLanes ah = clampUnitLanes(c.modOscPitchAmount + row(ModOscPitchAmount));
    const FloatLanes af = clampUnitLanes(c.modOscFilterAmount + row(ModOscFilterAmount));
    w.p10 = pairLanes(inRangeWordLanes((1.0f - af) * 45874.5f),
                      inRangeWordLanes((1.0f - ap) * 45874.5f));
    const IntLanes toPitch = inRangeWordLanes((1.0f - ah) * 49151.25f);
    const IntLanes toVcaCode = toWordLanes(am * 9830.25f * ev);

    // FM depths.
    const FloatLanes x = clampUnitLanes(c.fmAmount + row(OscFmAmount));
    const FloatLanes z1 = c.fm1Min + c.fm1Range * x;
    const FloatLanes z2 = c.fm2Min + c.fm2Range * x;
    const IntLanes fm1 = tableIndexLanes(z1);
    const IntLanes fm2 = tableIndexLanes(z2);
    w.p20 = insertTableWords<1>(c.word20, c.fmWords, fm1) | c.fm1Off;

    // Pulse widths through the voice's calibration.
    const FloatLanes w1 = clampUnitLanes(c.pulseWidth1 + row(Osc1Pw));
    const FloatLanes w2 = clampUnitLanes(c.pulseWidth2 + row(Osc2Pw));
    const IntLanes width1 = toWordLanes((c.pulse1Low + c.pulse1Range * w1) * 65535.0f);
    const IntLanes width2 = toWordLanes((c.pulse2Low + c.pulse2Range * w2) * 65535.0f);
    w.p6 = insertTableWords<0>(width2 << 16, c.fmWords, fm2) | c.fm2Off;

    // Pan and VCA (the spread and fade already stepped frame by frame).
    const FloatLanes sp = (c.panSpread + row(VcaPanSpread)) * c.spreadPosition;
    const FloatLanes p = clampUnitLanes(c.pan + row(VcaPan) + sp);
    const FloatLanes v = clampUnitLanes((c.vcaOffset + ev * c.vcaEnvelopeAmount) *
                                        (c.volume + row(TimbreVol)) * framesOf(in.fade.data(), f));
    const FloatLanes rootP = sqrtLanes(p);
    const FloatLanes rootQ = sqrtLanes(1.0f - p);
    // v and both roots lie within 0..1 (no NaN), so their products do.
    w.p24 =
        pairLanes(inRangeWordLanes(v * rootP * 65535.0f), inRangeWordLanes(v * rootQ * 65535.0f));

    // Cutoffs through the calibrated tables, then resonances.
    const FloatLanes k = d1 + c.bend + g - 60.0f;
    const FloatLanes e1 = c.e1 + row(Filter1EnvAmount);
    const FloatLanes e2 = c.e2 + row(Filter2EnvAmount);
    const FloatLanes c1 =
        clampUnitLanes(c.f1 + row(Filter1Cutoff) + row(FilterLinkedCutoff) + e1 * e1 * e1 * ef);
    const FloatLanes c2 =
        clampUnitLanes(c.f2 + row(Filter2Cutoff) + row(FilterLinkedCutoff) + e2 * e2 * e2 * ef);
    const FloatLanes note1 = gather(pitchTable, unitIndexLanes(c1));
    const FloatLanes note2 = gather(pitchTable, unitIndexLanes(c2));
    const FloatLanes y1 = clampUnitLanes((c.tune + note1 + k * c.kbTrack1) * 0.008361944f);
    const FloatLanes y2 = clampUnitLanes((c.tune + note2 + k * c.kbTrack2) * 0.008361944f);
    FloatLanes s1 = clampUnitLanes(gather(responseCurve2, tableIndexLanes(c.r1 + row(Filter1Res))) -
                                   0.025f * y1 + 0.025f * (1.0f - y1));
    s1 = s1 * c.resonance1Scale;
    const FloatLanes s2 =
        clampUnitLanes(gather(responseCurve2, tableIndexLanes(c.r2 + row(Filter2Res))) -
                       0.025f * y2 + 0.025f * (1.0f - y2));
    w.p26 = pairLanes(toPitch, inRangeWordLanes(pow4Lanes(1.0f - s1) * 65535.0f));
    w.p12 = insertTableWords<1>(inRangeWordLanes(pow4Lanes(1.0f - s2) * 65535.0f),
                                c.cal.vcf2Lut.data(), unitIndexLanes(y2));

    // Pitches through the voice's tuning points.
    const FloatLanes la = framesOf(in.pitchLfo.data(), f);
    const FloatLanes detune = framesOf(in.detune.data(), f);
    const FloatLanes n1 = c.base1 + 59.0f * row(Osc1Freq) + (c.glide1 ? g : t) +
                          (c.lfo1 ? la : zero) + d1 + (c.mono ? 0.1f * detune : zero);
    const FloatLanes n2 = c.base2 + 59.0f * row(Osc2Freq) + (c.glide2 ? g : t) +
                          (c.lfo2 ? la : zero) + d1 + (c.mono ? -0.1f * detune : zero);
    const FloatLanes nm =
        c.baseM + 12.0f * row(ModOscFreq) + (c.lfoM ? la : zero) +
        c.modOscKbTrack * ((c.glideM ? g : t) + c.bend - 60.0f + framesOf(in.d2.data(), f));
    w.p22 = pairLanes(width1, bipolarWordLanes(oscillatorDacLanes(c.osc[TUNED_OSC1], n1)));
    // The VCA code's word goes to 9 and 29: the high halves of pairs 8 and 28.
    w.p8 = insertTableWords<1>(bipolarWordLanes(oscillatorDacLanes(c.osc[TUNED_OSC2], n2)),
                               c.logCodes, toVcaCode);
    w.p28 = insertTableWords<0>(w.p8, c.cal.vcf1Lut.data(), unitIndexLanes(y1));
    w.p14 = bipolarWordLanes(modOscillatorDacLanes(c.osc[TUNED_MOD_OSC], c.modOscEnds, nm));
}

}  // namespace

void writeVoiceFrames(const VoiceControlBlock& voice, const TimbreSettings& s,
                      std::span<const float, MOD_DEST_FLOATS> dest, const FilterLink& link,
                      const FrameInputs& in, const PeriodWords& period,
                      std::span<std::uint8_t, board::VOICE_OUTPUT_BYTES> half) {
    using namespace VoiceWord;
    // Whole rows of word pairs are stored: the frame is little-endian words, as on the host.
    static_assert(std::endian::native == std::endian::little);
    static_assert(OSC2_FM == 6 && MOD_OSC_PITCH == 14 && OSC1_FM == 21 &&
                  MOD_OSC_TO_VCA_COPY == board::VOICE_FRAME_WORDS - 3);
    const FrameWords& pw = period.words;
    auto constant = [&pw](int i) { return static_cast<int>(pw[static_cast<std::size_t>(i)]); };
    // Words 15 to 20 hold for the period; words 0 to 5 too, stored as 12 bytes a frame.
    const IntLanes pair1516 = IntLanes{} + (constant(15) << 16);
    const IntLanes pair1617 = IntLanes{} + (constant(16) | (constant(17) << 16));
    const IntLanes pair1819 = IntLanes{} + (constant(18) | (constant(19) << 16));
    std::array<std::uint8_t, 12> head;
    std::memcpy(head.data(), pw.data(), head.size());

    constexpr std::size_t FRAME_STRIDE = ENGINE_VOICES * board::VOICE_FRAME_BYTES;
    std::uint8_t* voiceOut =
        half.data() + static_cast<std::size_t>(voice.voiceNumber_) * board::VOICE_FRAME_BYTES;
    const PeriodLanes c(voice, s, link, in, IntLanes{} + constant(20));
    // The loop reads the period's values straight from c as operands; left to itself, the
    // compiler copies them from slot to slot of the stack every frame group.
    __asm__("" : : "r"(&c) : "memory");
    FramePairs w;
    for (int first = 0; first < FRAMES_PER_PERIOD; first += FRAMES_AT_ONCE) {
        computeFrameWords(c, dest, in, first, w);
        std::uint8_t* out = voiceOut + static_cast<std::size_t>(first) * FRAME_STRIDE;
        for (std::size_t k = 0; k < FRAMES_AT_ONCE; ++k) {
            std::memcpy(out + k * FRAME_STRIDE, head.data(), head.size());
        }
        storeRows(out + 2 * OSC2_FM, FRAME_STRIDE, w.p6, w.p8, w.p10, w.p12);
        storeRows(out + 2 * MOD_OSC_PITCH, FRAME_STRIDE, w.p14 | pair1516, pair1617, pair1819,
                  w.p20);
        storeRows(out + 2 * OSC1_PULSE_WIDTH, FRAME_STRIDE, w.p22, w.p24, w.p26, w.p28);
    }
}
