// Simulated voice cards: seeded errors and the signals the calibration measures.
#include "platform/SimVoiceCards.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace platform {
namespace {

// One entry per trim channel. The constructor adds 5 to 40 to these, so the ideals fall between 65
// and 170.
constexpr std::array<int, TRIM_CHANNELS> SEARCH_START = {130, 70, 70, 70, 120, 60, 70, 60};
constexpr double TWO_PI = 2.0 * std::numbers::pi;
constexpr int TRIANGLE_PERIOD = 128;
constexpr int HIGH_PASS_TONE_PERIOD = 8;    // 3000 Hz, an exact spectrum bin
constexpr int HIGH_PASS_LEAK_PERIOD = 512;  // 46.875 Hz, spectrum bin 1

// Advances the caller's state on every call, so the sequence of calls decides which value each
// error gets.
std::uint64_t splitMix(std::uint64_t& state) {
    std::uint64_t z = (state += 0x9e3779b97f4a7c15ULL);
    z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9ULL;
    z = (z ^ (z >> 27)) * 0x94d049bb133111ebULL;
    return z ^ (z >> 31);
}

// Uniform in [lo, hi).
float uniform(std::uint64_t& state, float lo, float hi) {
    // Keeps the top 24 bits, which a float holds exactly, and divides by 2^24.
    return lo + (hi - lo) * static_cast<float>(splitMix(state) >> 40) / 16777216.0f;
}

int uniformInt(std::uint64_t& state, int lo, int hi) {
    // Both ends are included; hi must not be below lo, since hi = lo - 1 would make the divisor
    // zero.
    return lo + static_cast<int>(splitMix(state) % static_cast<std::uint64_t>(hi - lo + 1));
}

// A pulse of period samples and duty d at frame n, each sample the average over its own span so
// that a fractional edge moves the harmonics smoothly.
float pulse(std::uint64_t n, int period, float duty, float amplitude) {
    // p0 to p1 is the span of this sample within the cycle, and high the part of it before the
    // falling edge. With period 4 and duty 0.375 the edge falls halfway through sample 1 (0.25 to
    // 0.5), so high is 0.125 and the sample is 0, between +amplitude and -amplitude.
    const double p0 = static_cast<double>(n % static_cast<std::uint64_t>(period)) / period;
    const double p1 = p0 + 1.0 / period;
    const double high = std::max(0.0, std::min(p1, static_cast<double>(duty)) - p0);
    return amplitude * static_cast<float>(2.0 * high * period - 1.0);
}

float sine(std::uint64_t n, int period) {
    // Reducing n to one period first keeps the angle small, so precision does not fade as the
    // frame count grows.
    return static_cast<float>(
        std::sin(TWO_PI * static_cast<double>(n % static_cast<std::uint64_t>(period)) / period));
}

}  // namespace

SimVoiceCards::SimVoiceCards(std::uint32_t seed) {
    // One state runs through all the cards, so adding, removing or reordering a draw changes every
    // value drawn after it.
    std::uint64_t state = seed;
    for (Card& card : cards_) {
        VoiceCardErrors& e = card.errors;
        // Each ideal lies a little above where the calibration starts searching that channel,
        // as on the real cards, so a search crosses it within a few dozen steps.
        for (std::size_t c = 0; c < e.idealTrim.size(); ++c)
            e.idealTrim[c] = uniformInt(state, SEARCH_START[c] + 5, SEARCH_START[c] + 40);
        for (int osc = 0; osc < 2; ++osc) {
            e.pulseLow[osc] = uniform(state, 0.02f, 0.15f);
            e.pulseHigh[osc] = uniform(state, 0.88f, 0.97f);
            e.vcfCurve[osc] = uniform(state, 0.8f, 1.25f);
        }
        e.temperature = uniform(state, 35.0f, 45.0f);
        // Trims start at a fixed code, not at the ideal: with an ideal of 150 the card begins 22
        // codes low.
        card.trim.fill(128);
        // The low bit is forced on because the xorshift in renderSource would stay at zero for
        // ever if it started there.
        card.noise = static_cast<std::uint32_t>(splitMix(state)) | 1u;
        e.noiseAmplitude = uniform(state, 0.45f, 0.6f);
    }
}

const VoiceCardErrors& SimVoiceCards::errors(int voice) const {
    return cards_.at(voice).errors;
}

void SimVoiceCards::setFaulty(int voice, bool faulty) {
    cards_.at(voice).faulty = faulty;
}
// Holds only until the next takeInputs for this voice, which chooses the source again.
void SimVoiceCards::setSource(int voice, CardSource source) {
    cards_.at(voice).source = source;
}

// An unknown channel is ignored. Unlike takeInputs, this does not record the channel as the last
// one changed, so it cannot switch the mod oscillator between triangle and sine.
void SimVoiceCards::setTrim(int voice, int channel, int code) {
    if (channel < 0 || channel >= TRIM_CHANNELS) return;
    cards_.at(voice).trim[static_cast<std::size_t>(channel)] = code;
}

void SimVoiceCards::setPulseWidth(int voice, int osc, float width) {
    cards_.at(voice).pulseWidth.at(osc) = width;
}

void SimVoiceCards::setCutoff(int voice, int filter, float cutoff) {
    cards_.at(voice).cutoff.at(filter) = std::clamp(cutoff, 0.0f, 1.0f);
}

// Signed distance from the ideal in codes: code 150 with an ideal of 140 gives +10, and 0 means
// trimmed.
float SimVoiceCards::offset(const Card& card, int channel) const {
    const auto c = static_cast<std::size_t>(channel);
    return static_cast<float>(card.trim[c] - card.errors.idealTrim[c]);
}

float SimVoiceCards::resonancePitch(int voice, int filter, float cutoff) const {
    const Card& card = cards_.at(voice);
    // The curve exponent moves only the middle of the range; cutoffs 0 and 1 map to the low and
    // high notes on every card. An exponent above 1 lowers the notes between them.
    const float y = std::pow(std::clamp(cutoff, 0.0f, 1.0f), card.errors.vcfCurve.at(filter));
    const float note = RESONANCE_LOW_NOTE + y * (RESONANCE_HIGH_NOTE - RESONANCE_LOW_NOTE);
    const float untrimmed = 440.0f * std::exp2((note - 69.0f) / 12.0f);
    // The range trim scales the whole curve; trimmed, a closed filter sings at 18 Hz.
    const int channel = filter == 0 ? TRIM_VCF1_RANGE : TRIM_VCF2_RANGE;
    const float closed = 440.0f * std::exp2((RESONANCE_LOW_NOTE - 69.0f) / 12.0f);
    // Dividing by the closed filter's untrimmed pitch makes cutoff 0 sound at exactly
    // RANGE_PITCH_HZ plus the trim's share, and the other cutoffs move by the same ratio.
    const float scale = (RANGE_PITCH_HZ + RANGE_HZ_PER_CODE * offset(card, channel)) / closed;
    // A trim far enough off can make the scale negative; the pitch then stops at 0.
    return std::max(0.0f, untrimmed * scale);
}

// Call once per sample for a given source: the resonance and noise cases advance state in the
// card, while the other waves depend on card.frame, which nextSample moves on.
float SimVoiceCards::renderSource(Card& card, int voice) {
    const std::uint64_t n = card.frame;
    switch (card.source) {
        case CardSource::Silent:
            return 0.0f;
        case CardSource::Osc1Triangle:
        case CardSource::Osc2Triangle:
        case CardSource::ModTriangle: {
            // The trim bends the slopes: a sine of the triangle's period, zero when trimmed.
            const int channel = TRIM_OSC1_TRIANGLE + (static_cast<int>(card.source) -
                                                      static_cast<int>(CardSource::Osc1Triangle));
            // u is the position in the cycle, taken at the middle of the sample. The triangle runs
            // from -a at u = 0 through 0 at 0.25 to +a at 0.5, then back down.
            const double u = std::fmod((static_cast<double>(n) + 0.5) / TRIANGLE_PERIOD, 1.0);
            const float a = TRIANGLE_PEAK_TO_PEAK / 2.0f;
            const float tri = u < 0.5 ? static_cast<float>(-a + 4.0 * a * u)
                                      : static_cast<float>(3.0 * a - 4.0 * a * u);
            const float bend = TRIANGLE_BEND_PER_CODE * offset(card, channel);
            // The sine is zero at the triangle's peaks and largest halfway along each slope, so a
            // trim error shows in the slopes and leaves the turning points in place.
            return tri + bend * static_cast<float>(std::sin(TWO_PI * u));
        }
        case CardSource::ModSaw:
            // Dividing by MOD_PERIOD - 1 lets the last sample of the cycle reach +SAW_AMPLITUDE
            // before the ramp falls back.
            return -SAW_AMPLITUDE +
                   2.0f * SAW_AMPLITUDE *
                       static_cast<float>(n % static_cast<std::uint64_t>(MOD_PERIOD)) /
                       (MOD_PERIOD - 1);
        case CardSource::ModSine:
            // This trim changes the level of the sine, not its shape.
            return SAW_AMPLITUDE * (1.0f + SINE_LEVEL_PER_CODE * offset(card, TRIM_MOD_SINE)) *
                   sine(n, MOD_PERIOD);
        case CardSource::ModPulse: {
            const float duty =
                std::clamp(0.5f + PULSE_DUTY_PER_CODE * offset(card, TRIM_MOD_PULSE), 0.05f, 0.95f);
            return pulse(n, MOD_PERIOD, duty, PULSE_AMPLITUDE);
        }
        case CardSource::Osc1Pulse:
        case CardSource::Osc2Pulse: {
            const int osc = card.source == CardSource::Osc1Pulse ? 0 : 1;
            const float width = card.pulseWidth[static_cast<std::size_t>(osc)];
            // Outside its usable range the pulse collapses to silence.
            if (width < card.errors.pulseLow[static_cast<std::size_t>(osc)] ||
                width > card.errors.pulseHigh[static_cast<std::size_t>(osc)])
                return 0.0f;
            return pulse(n, TRIANGLE_PERIOD, width, PULSE_AMPLITUDE);
        }
        case CardSource::Vcf1Resonance:
        case CardSource::Vcf2Resonance: {
            const int filter = card.source == CardSource::Vcf1Resonance ? 0 : 1;
            const float pitch =
                resonancePitch(voice, filter, card.cutoff[static_cast<std::size_t>(filter)]);
            // The codec's anti-alias filter takes out what would fold back below half the rate.
            if (pitch >= CODEC_PASSBAND_HZ) return 0.0f;
            // The phase is accumulated rather than computed from the frame count, so a change of
            // cutoff bends the pitch without a jump in the wave.
            card.resonancePhase =
                std::fmod(card.resonancePhase + TWO_PI * pitch / SAMPLE_RATE, TWO_PI);
            return RESONANCE_AMPLITUDE * static_cast<float>(std::sin(card.resonancePhase));
        }
        case CardSource::Vcf1HighPass: {
            // The absolute value makes the leak grow equally on both sides of the ideal code, with
            // its minimum of zero at the ideal.
            const float leak =
                HIGH_PASS_LEAK_PER_CODE * std::abs(offset(card, TRIM_VCF1_HIGH_PASS));
            return PULSE_AMPLITUDE * sine(n, HIGH_PASS_TONE_PERIOD) +
                   leak * sine(n, HIGH_PASS_LEAK_PERIOD);
        }
        case CardSource::Noise: {
            card.noise ^= card.noise << 13;
            card.noise ^= card.noise >> 17;
            card.noise ^= card.noise << 5;
            // Dividing by 2^31 and subtracting 1 maps the 32-bit state onto -1 to 1.
            return card.errors.noiseAmplitude *
                   (static_cast<float>(card.noise) / 2147483648.0f - 1.0f);
        }
    }
    return 0.0f;
}

namespace {

// Low words are loud: up to 0.20 of full scale gives 1, from 0.72 upwards gives 0. Word 32768 is
// about 0.5, so the level is 0.22 / 0.52, about 0.42.
float channelLevel(std::uint16_t word) {
    return std::clamp((0.72f - static_cast<float>(word) / 65535.0f) / 0.52f, 0.0f, 1.0f);
}

// Selection is active low: the lower half of the word range switches a wave on.
bool selected(std::uint16_t word) {
    return word < 32768;
}

// A word at a quarter of full scale, about 16384, gives 0.5.
float squaredWord(std::uint16_t word) {
    return std::sqrt(static_cast<float>(word) / 65535.0f);
}

}  // namespace

void SimVoiceCards::takeInputs(int voice, const CardInputs& in) {
    Card& card = cards_.at(voice);
    for (int c = 0; c < TRIM_CHANNELS; ++c) {
        const int code = in.trims[static_cast<std::size_t>(c)];
        // A negative code leaves the trim as it is, and an unchanged one must not count as a
        // change. If several channels change in one call, the highest is remembered.
        if (code < 0 || code == card.trim[static_cast<std::size_t>(c)]) continue;
        card.trim[static_cast<std::size_t>(c)] = code;
        card.lastTrimChanged = c;
    }
    const auto& w = in.words;
    card.gain = 1.0f;
    card.noiseGain = 0.0f;
    // Resonance is tested first and returns early, so the level words are not looked at and the
    // noise stays off. If both words are below the threshold, filter 0 wins.
    if (w[27] < RESONANCE_ON || w[12] < RESONANCE_ON) {
        const int filter = w[27] < RESONANCE_ON ? 0 : 1;
        card.source = filter == 0 ? CardSource::Vcf1Resonance : CardSource::Vcf2Resonance;
        card.cutoff[static_cast<std::size_t>(filter)] = squaredWord(w[filter == 0 ? 28 : 13]);
        return;
    }
    // Noise is set apart from the source, so it can sound alone or on top of any wave chosen
    // below.
    card.noiseGain = channelLevel(w[15]);
    card.source = CardSource::Silent;
    // The first open level wins, in the order w[17], w[2], w[1]. An open level with no wave
    // selected keeps the source Silent and still hides the levels after it.
    if (const float g = channelLevel(w[17]); g > 0.0f) {
        card.gain = g;
        if (selected(w[5])) {
            card.source = CardSource::Vcf1HighPass;
        } else if (selected(w[19])) {
            card.source = CardSource::Osc1Triangle;
        } else if (selected(w[20])) {
            card.source = CardSource::Osc1Pulse;
            card.pulseWidth[0] = static_cast<float>(w[22]) / 65535.0f;
        }
    } else if (const float g2 = channelLevel(w[2]); g2 > 0.0f) {
        card.gain = g2;
        if (selected(w[3])) {
            card.source = CardSource::Osc2Triangle;
        } else if (selected(w[4])) {
            card.source = CardSource::Osc2Pulse;
            card.pulseWidth[1] = static_cast<float>(w[7]) / 65535.0f;
        }
    } else if (const float gm = channelLevel(w[1]); gm > 0.0f) {
        card.gain = gm;
        // Bit 14 takes precedence over bit 13. Bit 13 covers both triangle and sine, so the trim
        // channel changed last decides which one is heard, and that holds until another channel
        // changes.
        if (in.switchBits[14])
            card.source = CardSource::ModSaw;
        else if (in.switchBits[13])
            card.source = card.lastTrimChanged == TRIM_MOD_SINE ? CardSource::ModSine
                                                                : CardSource::ModTriangle;
        else
            card.source = CardSource::ModPulse;
    }
}

CardSource SimVoiceCards::source(int voice) const {
    return cards_.at(voice).source;
}

float SimVoiceCards::nextSample(int voice) {
    Card& card = cards_.at(voice);
    float x = 0.0f;
    if (!card.faulty) {
        x = card.gain * renderSource(card, voice);
        if (card.noiseGain > 0.0f && card.source != CardSource::Noise) {
            // renderSource goes by card.source, so the noise is rendered by swapping the source
            // for one call. It must be put back, or source() and the next sample would see Noise.
            const CardSource heard = card.source;
            card.source = CardSource::Noise;
            x += card.noiseGain * renderSource(card, voice);
            card.source = heard;
        }
    }
    // Frames count on a faulty card too, so it stays in step with the others.
    ++card.frame;
    return x;
}

// The reading follows neither the trims nor the words written: osc 2 gets the pitch of MOD_PERIOD
// and the others TRIANGLE_HZ, while a faulty card reads 0.
std::uint32_t SimVoiceCards::oscPeriodCount(int voice, int osc) const {
    if (cards_.at(voice).faulty) return 0;
    // Rounded down so that the frequency read back is never below the one played.
    const double hz =
        osc == 2 ? static_cast<double>(SAMPLE_RATE) / MOD_PERIOD : static_cast<double>(TRIANGLE_HZ);
    return static_cast<std::uint32_t>(OSC_CLOCK_HZ / hz) - 6;
}

// The value drawn at construction; a faulty card still reports it.
float SimVoiceCards::temperature(int voice) const {
    return cards_.at(voice).errors.temperature;
}

}  // namespace platform
