// Base of the filter-like DSP blocks: sample rate, last output and a fixed work buffer.
#pragma once

#include <vector>

#include "contracts/SystemConstants.h"

namespace Orvo {

class Filter {
  public:
    static constexpr int WORK_BUFFER_LENGTH = 256;

    explicit Filter(int sampleRate = SAMPLE_RATE);
    virtual ~Filter();

    Filter(const Filter&) = default;
    Filter& operator=(const Filter&) = default;
    Filter(Filter&&) = default;
    Filter& operator=(Filter&&) = default;

    int sampleRate_;
    float lastOutput_ = 0.0f;
    // Allocated once here so derived blocks never allocate while running.
    std::vector<float> workBuffer_;
    int blockLength_ = WORK_BUFFER_LENGTH;
};

}  // namespace Orvo
