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

    void write(float x) {
        buffer_[static_cast<unsigned>(writeIndex_)] = x;
        writeIndex_ = (writeIndex_ + 1) & mask_;
    }
    // Sample written `delay` writes ago (0 = the newest), any integer wrapped into the line.
    float tap(int delay) const {
        return buffer_[static_cast<unsigned>((writeIndex_ - 1 - delay) & mask_)];
    }
    // Linear interpolation between whole delays; delaySamples is clamped to 0..length.
    float readFractional(float delaySamples) const;
    void clear();

    std::vector<float> buffer_;
    int writeIndex_ = 0;
    int length_;
    int mask_;
};

}  // namespace Orvo
