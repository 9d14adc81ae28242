// Power-of-two delay line indexed by masking, so no read or write can leave the buffer.
#pragma once

#include <vector>

namespace Orvo {

class CircularBuffer {
  public:
    // Smallest power of two that holds at least minimumLength samples (at least 1).
    static int capacityFor(double minimumLength);
    // Capacity for a delay of the given seconds at the given rate.
    static int capacityForSeconds(double seconds, int sampleRate);

    explicit CircularBuffer(int minimumLength);
    virtual ~CircularBuffer() = default;

    void clear();

    // The diffusion step reads and writes the samples through its own positions and masks.
    std::vector<float> buffer_;
    int length_;
    int mask_;
};

}  // namespace Orvo
