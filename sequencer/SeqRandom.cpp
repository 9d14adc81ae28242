/*
 * Draws numbers from a 32-bit xorshift state that seed keeps nonzero.
 */
#include "sequencer/SeqRandom.h"

#include "platform/Random.h"

namespace {
constexpr std::uint32_t FALLBACK_SEED = 0x2545F491u;
}

SeqRandom::SeqRandom() {
    std::uint32_t value = 0;
    if (!platform::readRandomBytes(&value, sizeof value)) value = FALLBACK_SEED;
    seed(value);
}

void SeqRandom::seed(std::uint32_t value) {
    // xorshift has a fixed point at 0.
    state_ = value != 0 ? value : FALLBACK_SEED;
}

int SeqRandom::next() {
    std::uint32_t x = state_;
    x ^= x << 13;
    x ^= x >> 17;
    x ^= x << 5;
    state_ = x;
    // Bits 8 to 22 of the state, so the result is never negative and below stays in 0..n-1.
    return static_cast<int>((x >> 8) & 0x7FFF);
}

int SeqRandom::below(int n) {
    return n > 0 ? next() % n : 0;
}
