// Per-voice output frame: word map, attenuator decibels, pitch interpolation and glide.
#pragma once

#include <algorithm>
#include <array>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <span>

#include "contracts/BoardLayout.h"
#include "contracts/ModulationRows.h"
#include "contracts/TuningData.h"
#include "dsp/Glide.h"
#include "dsp/Lanes.h"
#include "engine/HardwareControl.h"
#include "engine/TimbreSettings.h"

class VoiceControlBlock;

// A voice's modulation destination rows (one per ModMapDest), 24 floats a row.
inline constexpr std::size_t MOD_DEST_FLOATS = MOD_DEST_ROWS * FRAMES_PER_PERIOD;

// Destination row d of a voice at frame f.
inline float destRow(std::span<const float, MOD_DEST_FLOATS> rows, ModMapDest d, int f) {
    return rows[static_cast<std::size_t>(static_cast<int>(d) * FRAMES_PER_PERIOD + f)];
}

// Word positions within a voice's frame record.
namespace VoiceWord {
inline constexpr int MIXER_CLIPPING = 0;
inline constexpr int MOD_OSC_LEVEL = 1;
inline constexpr int OSC2_LEVEL = 2;
inline constexpr int OSC2_TRIANGLE = 3;
inline constexpr int OSC2_PULSE = 4;
inline constexpr int OSC1_RAMP = 5;
inline constexpr int OSC2_FM = 6;
inline constexpr int OSC2_PULSE_WIDTH = 7;
inline constexpr int OSC2_PITCH = 8;
inline constexpr int MOD_OSC_TO_VCA = 9;
inline constexpr int MOD_OSC_TO_FILTER = 10;
inline constexpr int MOD_OSC_TO_PULSE_WIDTH = 11;
inline constexpr int FILTER2_RESONANCE = 12;
inline constexpr int FILTER2_CUTOFF = 13;
inline constexpr int MOD_OSC_PITCH = 14;
inline constexpr int NOISE_LEVEL = 15;
inline constexpr int RING_MOD_LEVEL = 16;
inline constexpr int OSC1_LEVEL = 17;
inline constexpr int OSC2_RAMP = 18;
inline constexpr int OSC1_TRIANGLE = 19;
inline constexpr int OSC1_PULSE = 20;
inline constexpr int OSC1_FM = 21;
inline constexpr int OSC1_PULSE_WIDTH = 22;
inline constexpr int OSC1_PITCH = 23;
inline constexpr int VCA_PAN_P = 24;
inline constexpr int VCA_PAN_1_MINUS_P = 25;
inline constexpr int MOD_OSC_TO_PITCH = 26;
inline constexpr int FILTER1_RESONANCE = 27;
inline constexpr int FILTER1_CUTOFF = 28;
inline constexpr int MOD_OSC_TO_VCA_COPY = 29;
}  // namespace VoiceWord

using FrameWords = std::array<std::uint16_t, board::VOICE_FRAME_WORDS>;

// Clamp to 0..1; NaN reads as 0.
inline float clampUnit(float x) {
    if (!(x > 0.0f)) return 0.0f;
    return x < 1.0f ? x : 1.0f;
}

// x truncated toward zero into 0..65535 (NaN gives 0), so no value converts out of range.
// Inline, as are the period words' conversions: a voice converts eleven a period.
inline std::uint16_t toWord(float x) {
    if (!(x > 0.0f)) return 0;
    if (x >= 65535.0f) return 65535;
    return static_cast<std::uint16_t>(x);
}
// Attenuator word of a level in decibels: 0 dB gives 0, -100 dB or less 65535.
inline std::uint16_t attenuatorWord(float db) {
    if (!(db >= -100.0f)) return 65535;
    return toWord((1.0f - std::min(1.0f + db / 100.0f, 1.0f)) * 65535.0f);
}
// 20 log10 of x limited to 1.1754944e-38..1.
float decibels(float x);
// Decibels of the complement 1 - x; x above 1 gives the floor of decibels().
float complementDecibels(float x);

// Words that hold for the whole period (0 to 5 and 15 to 20), from frame 0 of the rows.
struct PeriodWords {
    FrameWords words{};
};

// A voice's last level inputs of the period words with their decibels: a level that has not
// changed since the last period costs no logarithm (the decibels are a function of the level).
class PeriodDecibels {
  public:
    // decibels(x) and complementDecibels(x) of one level.
    struct Level {
        float db = 0.0f;
        float complementDb = 0.0f;
    };
    // Waveshape mixes and angles, i = 0..3.
    Level waveLevel(int i, float x) {
        const auto k = static_cast<std::size_t>(i);
        if (!waveKeys_.unchanged(k, x)) wave_[k] = newWaveLevel(x);
        return wave_[k];
    }
    // Mixer levels, i = 0..4.
    float mixerDecibels(int i, float x) {
        const auto k = static_cast<std::size_t>(i);
        if (!mixerKeys_.unchanged(k, x)) mixer_[k] = decibels(x);
        return mixer_[k];
    }

  private:
    template <std::size_t N>
    struct Memo {
        // True when x is the level last seen at i (same bits), else takes x as the new one.
        bool unchanged(std::size_t i, float x) {
            std::uint32_t b;
            std::memcpy(&b, &x, sizeof b);
            if (known[i] && bits[i] == b) return true;
            known[i] = true;
            bits[i] = b;
            return false;
        }
        std::array<std::uint32_t, N> bits{};
        std::array<bool, N> known{};
    };
    static Level newWaveLevel(float x);
    Memo<4> waveKeys_;
    std::array<Level, 4> wave_{};
    Memo<5> mixerKeys_;
    std::array<float, 5> mixer_{};
};

PeriodWords computePeriodWords(const TimbreSettings& s,
                               std::span<const float, MOD_DEST_FLOATS> dest,
                               PeriodDecibels& decibels);

// Cutoff, resonance and envelope amounts of both filters after the cutoff link.
struct FilterLink {
    float f1 = 0.0f, f2 = 0.0f, r1 = 0.0f, r2 = 0.0f, e1 = 0.0f, e2 = 0.0f;
};
FilterLink linkFilters(const TimbreSettings& s);

// One frame of glide toward target t with the given time (seconds); returns the glided note.
// A time of 0 jumps at once, whatever the type. Inline: it runs every frame of every voice.
inline float stepGlide(Orvo::Glide& glide, float t, float glideTime) {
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

// What the voice computation hands the frame words: frame f of a period at index f.
// The frame rows are left uninitialised: the voice computation writes every frame of each
// before the frame words read them, and zeroing them first cost as much again per voice (a
// value-initialised FrameInputs{} is still all zeros).
struct FrameInputs {
    using Frames = std::array<float, FRAMES_PER_PERIOD>;
    Frames ev;        // VCA envelope after velocity
    Frames ef;        // filter envelope after velocity
    Frames pitchLfo;  // pitch-LFO amount x sample
    Frames target;    // target note t
    Frames glided;    // glided note g
    Frames detune;    // D
    Frames d1;
    Frames d2;
    Frames fade;  // the voice's fade slew after its step in the frame
    float bend = 0.0f;
    float globalTune = 0.0f;
    std::array<float, TUNED_OSCILLATORS> offsets{};
};

// The voice state the period's frames leave, each for the next: the fade slew steps frame by
// frame (fade[f] its value after frame f), the pan spread is the last frame's, and offsets1[f]
// and offsets2[f] (25 floats each) get the LFO phase offsets of frame f's LFO steps, those
// frame f - 1 left (the LFOs' own for frame 0); the last frame's stay in the LFOs. The offsets
// four frames at a time; a template only so that the voice's class needs to be complete where
// it is called, not here.
template <typename Voice>
void stepFrameStates(Voice& voice, const TimbreSettings& s,
                     std::span<const float, MOD_DEST_FLOATS> dest, float* offsets1, float* offsets2,
                     float* fade) {
    constexpr float PI = 3.14159265f;
    const float* spreads =
        dest.data() + static_cast<int>(ModMapDest::VcaPanSpread) * FRAMES_PER_PERIOD;
    offsets1[0] = voice.lfo1_.phaseOffset_;
    offsets2[0] = voice.lfo2_.phaseOffset_;
    const Orvo::FloatLanes position = Orvo::broadcastLanes(voice.spreadPosition_);
    for (int f = 0; f < FRAMES_PER_PERIOD; f += Orvo::LANES) {
        Orvo::FloatLanes row;
        std::memcpy(&row, spreads + f, sizeof row);
        const Orvo::FloatLanes sp = (s.vcaPanSpread_ + row) * position;
        // clampUnit on lanes: the max takes NaN and negatives to 0.
        const Orvo::FloatLanes q =
            s.vcaLfoPhaseSpread_ != 0
                ? Orvo::minLanes(Orvo::maxLanes(sp + 0.5f, Orvo::FloatLanes{}),
                                 Orvo::broadcastLanes(1.0f))
                : Orvo::FloatLanes{};
        const Orvo::FloatLanes o1 = s.lfo1GlobalPerVoice_ == 1 ? q * PI : Orvo::FloatLanes{};
        const Orvo::FloatLanes o2 = s.lfo2GlobalPerVoice_ == 1 ? q * PI : Orvo::FloatLanes{};
        std::memcpy(offsets1 + f + 1, &o1, sizeof o1);
        std::memcpy(offsets2 + f + 1, &o2, sizeof o2);
    }
    voice.lfo1_.phaseOffset_ = offsets1[FRAMES_PER_PERIOD];
    voice.lfo2_.phaseOffset_ = offsets2[FRAMES_PER_PERIOD];
    voice.panSpread_ = s.vcaPanSpread_ + spreads[FRAMES_PER_PERIOD - 1];
    voice.fadeSlew_.processBlock(fade, FRAMES_PER_PERIOD);
}

// Frames first..first+3 run side by side on lanes.
inline constexpr int FRAMES_AT_ONCE = 4;
static_assert(FRAMES_PER_PERIOD % FRAMES_AT_ONCE == 0);

// Every frame's words of the voice (its voice number's record in each frame) into an
// output-window half: the period words and the per-frame words of four frames at a time.
void writeVoiceFrames(const VoiceControlBlock& voice, const TimbreSettings& s,
                      std::span<const float, MOD_DEST_FLOATS> dest, const FilterLink& link,
                      const FrameInputs& in, const PeriodWords& period,
                      std::span<std::uint8_t, board::VOICE_OUTPUT_BYTES> half);
