#include "dsp/FFT.h"

#include <gsl/gsl_errno.h>
#include <gsl/gsl_fft_real_float.h>

#include <cmath>

#include "dsp/Window.h"

namespace Orvo {

FFT::FFT()
    : Filter(SAMPLE_RATE),
      input_(SIZE, 0.0f),
      work_(SIZE, 0.0f),
      bins_(BINS),
      magnitudes_(BINS, 0.0f),
      window_(SIZE, 0.0f) {
    makeWindow(window_.data(), SIZE, windowType_);
}

bool FFT::transform(std::span<const float, SIZE> samples) {
    for (int k = 0; k < SIZE; ++k) {
        input_[k] = samples[k];
        work_[k] = window_[k] * samples[k];
    }
    return transformWork();
}

bool FFT::transformWork() {
    // The length is a fixed power of two, so the transform cannot reject it.
    if (gsl_fft_real_float_radix2_transform(work_.data(), 1, SIZE) != GSL_SUCCESS) return false;

    // Half-complex layout: [0] DC, [k] Re(k) and [SIZE - k] Im(k), [SIZE / 2] Nyquist.
    bins_[0] = {work_[0], 0.0f};
    bins_[SIZE / 2] = {work_[SIZE / 2], 0.0f};
    for (int k = 1; k < SIZE / 2; ++k) bins_[k] = {work_[k], work_[SIZE - k]};
    for (int k = 0; k < BINS; ++k) magnitudes_[k] = std::hypot(bins_[k].re, bins_[k].im);
    return true;
}

float FFT::magnitude(int bin) const {
    if (bin < 0 || bin >= BINS) return 0.0f;
    return magnitudes_[bin];
}

}  // namespace Orvo
