// Butterworth low/high/band-pass cascade of second-order sections.
#pragma once

#include <vector>

#include "contracts/SystemConstants.h"
#include "dsp/BiquadDF2T.h"
#include "dsp/Filter.h"

namespace Orvo {

class Butterworth : public Filter {
  public:
    static constexpr float DEFAULT_CUTOFF = 500.0f;

    // sectionType is a BiquadDF2T type; order is 2, 4, 6 or 8 (others fall back to 2).
    explicit Butterworth(int sectionType, int order = 2);

    void setCutoff(float hz);
    float process(float x) {
        for (BiquadDF2T& section : sections_) x = section.process(x);
        lastOutput_ = x;
        return x;
    }
    void reset();

    int order_;
    int sectionCount_;
    int sectionType_;
    std::vector<BiquadDF2T> sections_;
};

}  // namespace Orvo
