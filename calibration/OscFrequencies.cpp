/*
 * Reads the oscillators' period counters from mapped hardware memory, either as one raw count or
 * as a table of frequencies in Hz.
 */
#include "calibration/OscFrequencies.h"

#include <atomic>
#include <cstdint>

#include "contracts/BoardLayout.h"
#include "engine/PylonSoundengine.h"

namespace calibration {

// The counts lie grouped by oscillator, one word per voice: with eight voices, oscillator 1 of
// voice 2 is word 10. Neither index is checked here.
std::uint32_t oscPeriodCount(const PylonSoundengine& engine, int voice, int osc) {
    std::uint8_t* base = engine.windows_.mapper2Base_;
    if (base == nullptr) return 0;
    // The hardware updates the counters at any time: one aligned word each.
    auto* word = reinterpret_cast<std::uint32_t*>(base + board::OSC_PERIOD_COUNTS) +
                 osc * ENGINE_VOICES + voice;
    return std::atomic_ref<std::uint32_t>(*word).load(std::memory_order_relaxed);
}

void readOscFrequencies(const PylonSoundengine& engine, OscFrequencies& out) {
    for (int v = 0; v < ENGINE_VOICES; ++v)
        for (int k = 0; k < static_cast<int>(TUNED_OSCILLATORS); ++k) {
            // Read once, so the zero test and the division see the same count.
            const std::uint32_t count = oscPeriodCount(engine, v, k);
            out[static_cast<std::size_t>(v)][static_cast<std::size_t>(k)] =
                count == 0 ? 0.0f : static_cast<float>(OSC_COUNTER_CLOCK_HZ / count);
        }
}

}  // namespace calibration
