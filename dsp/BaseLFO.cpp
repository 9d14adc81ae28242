#include "dsp/BaseLFO.h"

#include <atomic>
#include <cmath>
#include <cstdlib>

namespace Orvo {

namespace {
// Distinct default seeds so oscillators built together do not step in lockstep.
std::atomic<unsigned> nextSeed{0x1234567u};
}  // namespace

BaseLFO::BaseLFO(int sampleRate, int blockSize)
    : sampleRate_(sampleRate),
      increment_(sampleRate > 0 ? 1.0f / static_cast<float>(sampleRate) : 0.0f),
      blockSize_(blockSize),
      randomState_(nextSeed.fetch_add(0x9E3779B9u, std::memory_order_relaxed)) {}

void BaseLFO::wrapPhase() {
    if (oneShot_ != 0) {
        phaseAccumulator_ = TWO_PI;
    } else {
        newSample_ = 1;
        phaseAccumulator_ -= TWO_PI;
        // A rate above the sample rate would step past more than one cycle.
        if (phaseAccumulator_ + phaseOffset_ >= TWO_PI) {
            phaseAccumulator_ = std::fmod(phaseAccumulator_, TWO_PI);
        }
    }
    phase_ = phaseAccumulator_ + phaseOffset_;
}

float BaseLFO::drawRandom() {
    // rand_r keeps the draw lock-free; 31 random bits scaled to about -1..1.
    return static_cast<float>(rand_r(&randomState_)) * (1.0f / 1073741824.0f) - 1.0f;
}

float BaseLFO::tableAt(const float* table, float p) {
    if (table == nullptr || !std::isfinite(p)) return 0.0f;
    constexpr float SIZE = static_cast<float>(WAVE_TABLE_SIZE);
    float x = std::fmod(p * (SIZE / TWO_PI), SIZE);
    if (x < 0.0f) x += SIZE;
    const float whole = std::floor(x);
    const float frac = x - whole;
    const int i = static_cast<int>(whole) & (WAVE_TABLE_SIZE - 1);
    return frac * table[(i + 1) & (WAVE_TABLE_SIZE - 1)] + (1.0f - frac) * table[i];
}

}  // namespace Orvo
