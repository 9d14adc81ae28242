// A 64-bit FNV-1a hash of output bytes taken a whole Word at a time, for golden tests that
// record digests of large windows every period (the word width is part of a recorded digest).
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

namespace testsupport {

template <typename Word>
class Fnv64 {
  public:
    void add(const void* data, std::size_t bytes) {
        const auto* p = static_cast<const std::uint8_t*>(data);
        constexpr std::size_t W = sizeof(Word);
        for (std::size_t i = 0; i + W <= bytes; i += W) {
            Word w;
            std::memcpy(&w, p + i, W);
            h_ = (h_ ^ w) * 0x100000001b3ull;
        }
        for (std::size_t i = bytes & ~(W - 1); i < bytes; ++i) h_ = (h_ ^ p[i]) * 0x100000001b3ull;
    }
    std::uint64_t value() const { return h_; }

  private:
    std::uint64_t h_ = 0xcbf29ce484222325ull;
};

}  // namespace testsupport
