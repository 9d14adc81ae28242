// 512-point real spectrum analyser for calibration: window, in-place GSL radix-2 transform,
// and the unpacked bins.
#pragma once

#include <array>
#include <span>
#include <vector>

#include "contracts/SystemConstants.h"
#include "dsp/Filter.h"

namespace Orvo {

struct ComplexBin {
    float re = 0.0f;
    float im = 0.0f;
};

class FFT : public Filter {
  public:
    static constexpr int SIZE = 512;
    static constexpr int BINS = SIZE / 2 + 1;
    static constexpr int DEFAULT_WINDOW = 1;

    FFT();
    ~FFT() override = default;

    // Windows the samples into work_, transforms in place and unpacks into bins_ and
    // magnitudes_. False (bins untouched) if the transform reports an error.
    bool transform(std::span<const float, SIZE> samples);
    // Transforms work_ as it stands (already windowed by the caller).
    bool transformWork();
    float magnitude(int bin) const;

    int analyserSampleRate_ = SAMPLE_RATE;
    int size_ = SIZE;
    int spare_ = 0;
    int binCount_ = BINS;
    // All arrays are sized here; the transform never allocates.
    std::vector<float> input_;
    std::vector<float> work_;
    std::vector<ComplexBin> bins_;
    std::vector<float> magnitudes_;
    std::vector<float> window_;
    int windowType_ = DEFAULT_WINDOW;
};

}  // namespace Orvo
