// Power-of-two delay line indexed by masking, so no read or write can leave the buffer.
#pragma once

#include <algorithm>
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
    // Inline: the diffusers read every line every frame.
    float readFractional(float delaySamples) const {
        float s = delaySamples;
        if (!(s > 0.0f)) s = 0.0f;
        s = std::min(s, static_cast<float>(length_));
        const int i = static_cast<int>(s);
        const float f = s - static_cast<float>(i);
        return (1.0f - f) * tap(i) + f * tap(i + 1);
    }
    void clear();

    std::vector<float> buffer_;
    int writeIndex_ = 0;
    int length_;
    int mask_;
};

}  // namespace Orvo
