// Eight simulated analogue voice cards: what the codec input, the oscillator period counters and
// the temperature sensor show for a routed source, with per-card errors drawn from a seed.
#pragma once

#include <array>
#include <cstdint>

#include "contracts/SystemConstants.h"

namespace platform {

// What a card puts on the codec input; one per calibration set-up that measures audio.
enum class CardSource : std::uint8_t {
    Silent,
    Osc1Triangle,
    Osc2Triangle,
    ModTriangle,
    ModSaw,
    ModSine,
    ModPulse,
    Osc1Pulse,
    Osc2Pulse,
    Vcf1Resonance,
    Vcf2Resonance,
    Vcf1HighPass,
    Noise,
};

// Trim channels, in the order of the voice's trim DAC.
enum TrimChannel : int {
    TRIM_MOD_PULSE = 0,
    TRIM_OSC1_TRIANGLE = 1,
    TRIM_OSC2_TRIANGLE = 2,
    TRIM_MOD_TRIANGLE = 3,
    TRIM_MOD_SINE = 4,
    TRIM_VCF2_RANGE = 5,
    TRIM_VCF1_HIGH_PASS = 6,
    TRIM_VCF1_RANGE = 7,
    TRIM_CHANNELS = 8,
};

// One card's errors. A trim channel is right at its ideal code; each code away from it moves
// the channel's figure by the slopes of SimVoiceCards.
struct VoiceCardErrors {
    std::array<int, TRIM_CHANNELS> idealTrim{};
    std::array<float, 2> pulseLow{};   // usable pulse width per main oscillator: low end
    std::array<float, 2> pulseHigh{};  // and high end; silent outside
    // Resonance pitch of a filter at cutoff c (0..1): position y = c^vcfCurve on the pitch
    // scale from RESONANCE_LOW_NOTE to RESONANCE_HIGH_NOTE.
    std::array<float, 2> vcfCurve{};
    float temperature = 40.0f;    // degrees
    float noiseAmplitude = 0.5f;  // peak of the uniform noise at full noise level
};

// What a card takes from the engine's outputs of one period: the voice's bits of the hardware
// control block (bytes 0..18), its 32 control words of the period's last frame and the codes
// its trim DAC holds (-1 for a channel never written).
struct CardInputs {
    std::array<bool, 19> switchBits{};
    std::array<std::uint16_t, 32> words{};
    std::array<int, 8> trims{-1, -1, -1, -1, -1, -1, -1, -1};
};

class SimVoiceCards {
  public:
    // Fixed frequencies chosen so that captures of 512 samples hold whole periods.
    static constexpr float TRIANGLE_HZ = 187.5f;  // 128 samples
    static constexpr int MOD_PERIOD = 64;         // samples: 375 Hz, spectrum bin 8
    static constexpr float TRIANGLE_PEAK_TO_PEAK = 0.5f;
    static constexpr float TRIANGLE_BEND_PER_CODE = 0.03f;  // slope bend amplitude per code
    static constexpr float PULSE_DUTY_PER_CODE = 0.004f;
    static constexpr float SAW_AMPLITUDE = 0.4f;
    static constexpr float SINE_LEVEL_PER_CODE = 0.002f;  // relative
    static constexpr float RANGE_PITCH_HZ = 18.0f;        // closed-filter pitch when trimmed
    static constexpr float RANGE_HZ_PER_CODE = 0.25f;
    static constexpr float HIGH_PASS_LEAK_PER_CODE = 0.0005f;  // 46.875 Hz amplitude
    static constexpr float PULSE_AMPLITUDE = 0.3f;
    static constexpr float RESONANCE_AMPLITUDE = 0.4f;
    static constexpr float RESONANCE_LOW_NOTE = 15.48682f;
    static constexpr float RESONANCE_HIGH_NOTE = 135.07624f;
    static constexpr double OSC_CLOCK_HZ = 98305000.0;
    static constexpr std::uint16_t RESONANCE_ON = 2048;
    static constexpr float CODEC_PASSBAND_HZ = 10800.0f;  // 0.45 of the rate

    explicit SimVoiceCards(std::uint32_t seed);

    const VoiceCardErrors& errors(int voice) const;
    // A faulty card puts nothing on the codec input whatever is routed.
    void setFaulty(int voice, bool faulty);

    // What the engine sets: the routed source, trims, pulse widths and filter cutoffs.
    void setSource(int voice, CardSource source);
    void setTrim(int voice, int channel, int code);
    void setPulseWidth(int voice, int osc, float width);
    void setCutoff(int voice, int filter, float cutoff);

    // Decodes one period's outputs into the card's settings:
    // - a resonance word (27 for VCF1, 12 for VCF2) below RESONANCE_ON makes that filter sing
    //   at the cutoff whose square the cutoff word (28, 13) carries; nothing else is heard;
    // - otherwise the mixer: a level word w opens its channel by (0.72 - w / 65535) / 0.52,
    //   clamped to 0..1 (noise 15, OSC1 17, OSC2 2, mod oscillator 1); the first open
    //   oscillator channel in that order is heard, noise adds to it;
    // - OSC1 plays its ramp through the high-pass (word 5), triangle (19) or pulse (20, width
    //   word 22); OSC2 its triangle (3) or pulse (4, width word 7); a waveform word below half
    //   scale selects it;
    // - the mod oscillator plays its saw with switch 14, its shaper with switch 13 (the sine
    //   while trim channel 4 is the channel last changed, else the triangle), else its pulse;
    // - trims take every written code.
    void takeInputs(int voice, const CardInputs& in);
    CardSource source(int voice) const;

    // The next codec input sample of a card (full scale 1.0), one per frame at 24 kHz.
    float nextSample(int voice);
    // Period count of oscillator osc (0 OSC1, 1 OSC2, 2 mod oscillator) as the counters show it.
    std::uint32_t oscPeriodCount(int voice, int osc) const;
    float temperature(int voice) const;
    // The resonance pitch of a filter at a cutoff, before the range trim moves it.
    float resonancePitch(int voice, int filter, float cutoff) const;

  private:
    struct Card {
        VoiceCardErrors errors;
        CardSource source = CardSource::Silent;
        std::array<int, TRIM_CHANNELS> trim{};
        std::array<float, 2> pulseWidth{0.5f, 0.5f};
        std::array<float, 2> cutoff{};
        bool faulty = false;
        float gain = 1.0f;       // level of the oscillator channel heard
        float noiseGain = 0.0f;  // level of the noise channel
        int lastTrimChanged = -1;
        std::uint64_t frame = 0;
        double resonancePhase = 0.0;
        std::uint32_t noise = 1;
    };
    float offset(const Card& card, int channel) const;
    float renderSource(Card& card, int voice);

    std::array<Card, ENGINE_VOICES> cards_{};
};

}  // namespace platform
