/*
 * Sizes and zeroes power-of-two sample storage, so that its users can wrap positions with a mask.
 */
#include "dsp/CircularBuffer.h"

#include <algorithm>
#include <cmath>

namespace Orvo {

namespace {
constexpr int MAX_CAPACITY = 1 << 24;
}

int CircularBuffer::capacityFor(double minimumLength) {
    if (!(minimumLength > 1.0)) return 1;  // empty, negative and NaN lengths
    const double needed = std::ceil(std::min(minimumLength, static_cast<double>(MAX_CAPACITY)));
    // Doubles until the request fits, so 4800 samples give 8192. The cap above keeps the shift
    // from overflowing.
    int capacity = 1;
    while (capacity < needed) capacity <<= 1;
    return capacity;
}

int CircularBuffer::capacityForSeconds(double seconds, int sampleRate) {
    return capacityFor(std::ceil(seconds * static_cast<double>(sampleRate)));
}

// length_ and mask_ are derived from buffer_, so the members must stay declared in this order.
CircularBuffer::CircularBuffer(int minimumLength)
    : buffer_(static_cast<std::size_t>(capacityFor(minimumLength)), 0.0f),
      length_(static_cast<int>(buffer_.size())),
      mask_(length_ - 1) {}

void CircularBuffer::clear() {
    std::fill(buffer_.begin(), buffer_.end(), 0.0f);
}

}  // namespace Orvo
