// Common state of the low-frequency oscillators and the phase step they share.
#pragma once

#include <cstdint>
#include <numbers>

namespace Orvo {

class BaseLFO {
  public:
    static constexpr float TWO_PI = 2.0f * std::numbers::pi_v<float>;
    static constexpr int WAVE_TABLE_SIZE = 256;

    // Waveform numbers.
    static constexpr int TRIANGLE = 0;
    static constexpr int SAW_DOWN = 1;
    static constexpr int SAW_UP = 2;
    static constexpr int SQUARE = 3;
    static constexpr int PULSE = 4;
    static constexpr int TABLE_RAW_PHASE = 5;
    static constexpr int SAMPLE_AND_HOLD = 6;
    static constexpr int TABLE_RAW_PHASE_ALT = 7;
    static constexpr int TABLE = 8;

    BaseLFO(int sampleRate, int blockSize);
    virtual ~BaseLFO() = default;

    // Returns the current output, then advances the phase.
    virtual float process() = 0;
    virtual void advancePhase() { stepPhase(); }

    // Seeds this oscillator's random source (sample and hold).
    void seedRandom(unsigned seed) { randomState_ = seed; }

    // Fields read and written directly by the voice computation.
    float rate_ = 440.0f;
    float phaseAccumulator_ = 0.0f;
    float phaseOffset_ = 0.0f;
    float phase_ = 0.0f;
    float pulseWidth_ = 0.5f;
    int sampleRate_;
    float increment_;
    int blockSize_;
    float heldValue_ = 0.0f;
    std::uint8_t newSample_ = 1;
    std::uint8_t resetRequest_ = 0;
    std::uint8_t oneShot_ = 0;
    // 256 floats of one cycle, owned by the caller; null plays silence.
    const float* userWave_ = nullptr;
    int waveform_ = TRIANGLE;

  protected:
    // The phase step advancePhase() takes, inline for the kinds that call it every sample.
    void stepPhase() {
        phaseAccumulator_ += rate_ * increment_ * TWO_PI;
        phase_ = phaseAccumulator_ + phaseOffset_;
        if (phase_ >= TWO_PI) wrapPhase();
    }
    // The waveforms every kind plays alike at phase p: triangle, falling saw, pulse and
    // sample and hold; 0 for any other waveform, which each kind adds or leaves silent.
    float sharedWave(float p) {
        constexpr float PI = std::numbers::pi_v<float>;
        switch (waveform_) {
            case TRIANGLE:
                return p < PI ? p * (2.0f / PI) - 1.0f : 3.0f - p * (2.0f / PI);
            case SAW_DOWN:
                return 1.0f - p / PI;
            case PULSE:
                return p < pulseWidth_ * TWO_PI ? 1.0f : -1.0f;
            case SAMPLE_AND_HOLD:
                if (newSample_ != 0) {
                    heldValue_ = drawRandom();
                    newSample_ = 0;
                }
                return heldValue_;
            default:
                return 0.0f;
        }
    }
    // The end of a cycle: hold (one-shot) or wrap the accumulator, and mark a new sample due.
    void wrapPhase();
    // A new sample-and-hold value in about -1..1.
    float drawRandom();
    // Linear interpolation in a 256-point cycle at phase p (radians); 0 without a table.
    static float tableAt(const float* table, float p);

    unsigned randomState_;
};

}  // namespace Orvo
