// Pitch of the simulated voice cards' 24 oscillators: the frequency each one sounds for the
// pitch word the engine writes and the card temperature, with per-oscillator errors drawn from
// a seed, and the period count the hardware counter shows for it.
#pragma once

#include <array>
#include <cstdint>

#include "contracts/SystemConstants.h"

namespace platform {

class SimOscillators {
  public:
    static constexpr int OSCILLATORS = 3;        // OSC1, OSC2, mod oscillator
    static constexpr double NOMINAL_HZ = 110.0;  // at control value 0 and the reference
    static constexpr double OCTAVES_PER_UNIT = 8.0;
    static constexpr double REFERENCE_CELSIUS = 40.0;
    static constexpr double COUNTER_CLOCK_HZ = 98305000.0;

    struct Errors {
        double hzAtZero = NOMINAL_HZ;
        double octavesPerUnit = OCTAVES_PER_UNIT;
        double octavesPerDegree = 0.0;  // drift away from the reference temperature
    };

    explicit SimOscillators(std::uint32_t seed);

    const Errors& errors(int voice, int osc) const;
    // A stuck oscillator sounds this frequency whatever it is told (0: silent), and its
    // counter reads the same count every time.
    void setStuck(int voice, int osc, double hz);
    void setTemperature(float celsius) { celsius_ = celsius; }
    float temperature() const { return celsius_; }

    // The frequency for a control value (-1..1).
    double frequency(int voice, int osc, double control) const;
    // The control value a pitch word stands for: word 0 is -1, 65535 is +1.
    static double controlOfPitchWord(std::uint16_t word);
    // The counter for a pitch word. Each call alternates the count by one tick, as a free
    // running counter read at random phase does, so consecutive readings differ.
    std::uint32_t periodCount(int voice, int osc, std::uint16_t pitchWord);

  private:
    struct Oscillator {
        Errors errors;
        bool stuck = false;
        double stuckHz = 0.0;
        bool odd = false;
    };
    std::array<std::array<Oscillator, OSCILLATORS>, ENGINE_VOICES> oscillators_{};
    float celsius_ = static_cast<float>(REFERENCE_CELSIUS);
};

}  // namespace platform
