// The sequencer's random draws: a small generator seeded once from the host's random source.
#pragma once

#include <cstdint>

class SeqRandom {
  public:
    // Seeds from the host random source; a failed read leaves a fixed seed.
    SeqRandom();

    void seed(std::uint32_t value);
    // 0..32767, like the C library generator.
    int next();
    // 0..n-1; 0 for an empty range (n <= 0) instead of a division by zero.
    int below(int n);
    // A chance draw: (next() mod 100) / 100, 0.00..0.99.
    float chance() { return static_cast<float>(next() % 100) / 100.0f; }

  private:
    std::uint32_t state_;
};
