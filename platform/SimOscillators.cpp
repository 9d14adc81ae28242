/*
 * Turns a control value into a frequency through an exponential curve whose start, slope and
 * temperature drift are drawn per oscillator from the seed, and that frequency into a counter
 * reading. A stuck oscillator bypasses the curve. Asking for a frequency changes nothing, but each
 * reading of a sounding, unstuck oscillator flips a flag kept with it.
 */
#include "platform/SimOscillators.h"

#include <cmath>
#include <random>

namespace platform {
namespace {

// From the raw bits, so every standard library draws the same cards.
double uniform(std::mt19937_64& bits, double low, double high) {
    // The top 53 bits fit a double exactly and scale to a fraction from 0 to just under 1.
    return low + (high - low) * static_cast<double>(bits() >> 11) * 0x1.0p-53;
}

}  // namespace

SimOscillators::SimOscillators(std::uint32_t seed) {
    std::mt19937_64 state(seed);
    for (auto& voice : oscillators_)
        for (Oscillator& o : voice) {
            // The three draws must keep their order, or the same seed gives different cards.
            o.errors.hzAtZero = NOMINAL_HZ * uniform(state, 0.94, 1.06);
            o.errors.octavesPerUnit = OCTAVES_PER_UNIT * uniform(state, 0.96, 1.04);
            // Analogue exponential converters run flat as they warm: a few cents a degree.
            o.errors.octavesPerDegree = uniform(state, -0.004, -0.001);
        }
}

const SimOscillators::Errors& SimOscillators::errors(int voice, int osc) const {
    return oscillators_.at(static_cast<std::size_t>(voice))
        .at(static_cast<std::size_t>(osc))
        .errors;
}

void SimOscillators::setStuck(int voice, int osc, double hz) {
    Oscillator& o =
        oscillators_.at(static_cast<std::size_t>(voice)).at(static_cast<std::size_t>(osc));
    o.stuck = true;
    o.stuckHz = hz;
}

double SimOscillators::frequency(int voice, int osc, double control) const {
    const Oscillator& o =
        oscillators_.at(static_cast<std::size_t>(voice)).at(static_cast<std::size_t>(osc));
    if (o.stuck) return o.stuckHz;
    const Errors& e = o.errors;
    // At 50 degrees and -0.004 octaves per degree the drift is -0.04 octaves, 48 cents flat.
    const double drift = e.octavesPerDegree * (static_cast<double>(celsius_) - REFERENCE_CELSIUS);
    return e.hzAtZero * std::exp2(e.octavesPerUnit * control + drift);
}

double SimOscillators::controlOfPitchWord(std::uint16_t word) {
    return (static_cast<double>(word) - 32767.5) / 32767.5;
}

std::uint32_t SimOscillators::periodCount(int voice, int osc, std::uint16_t pitchWord) {
    const double hz = frequency(voice, osc, controlOfPitchWord(pitchWord));
    if (hz <= 0.0) return 0;
    Oscillator& o =
        oscillators_.at(static_cast<std::size_t>(voice)).at(static_cast<std::size_t>(osc));
    if (o.stuck) return static_cast<std::uint32_t>(std::lround(COUNTER_CLOCK_HZ / hz));
    // At a steady 110 Hz the quotient rounds to 893682, so the first reading is 893683 and the
    // second 893682.
    o.odd = !o.odd;
    return static_cast<std::uint32_t>(std::lround(COUNTER_CLOCK_HZ / hz)) + (o.odd ? 1u : 0u);
}

}  // namespace platform
