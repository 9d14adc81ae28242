// Figures of captured blocks: sums in four lanes, as the capture sizes are multiples of two.
#include "calibration/Measurements.h"

#include <algorithm>
#include <cmath>

namespace cal {
namespace {

// Four single-precision lanes added at the end.
template <typename F>
float laneSum(std::span<const float> samples, F term) {
    std::array<float, 4> lane{};
    std::size_t i = 0;
    for (; i + 4 <= samples.size(); i += 4)
        for (std::size_t l = 0; l < 4; ++l) lane[l] += term(samples[i + l]);
    // Samples left over after the groups of four go to lane 0: a block of 3202 fills 800 groups
    // and leaves two.
    for (; i < samples.size(); ++i) lane[0] += term(samples[i]);
    return (lane[0] + lane[1]) + (lane[2] + lane[3]);
}

}  // namespace

float removeMean(std::span<float> samples) {
    // An empty block must leave here, as the reciprocal of its size would be infinite.
    if (samples.empty()) return 0.0f;
    const float mean =
        laneSum(samples, [](float x) { return x; }) * (1.0f / static_cast<float>(samples.size()));
    for (float& x : samples) x -= mean;
    return mean;
}

float sumOfSquares(std::span<const float> samples) {
    return laneSum(samples, [](float x) { return x * x; });
}

float rmsOf(std::span<const float> samples) {
    if (samples.empty()) return 0.0f;
    return std::sqrt(sumOfSquares(samples) * (1.0f / static_cast<float>(samples.size())));
}

float peakToPeak(std::span<const float> samples) {
    if (samples.empty()) return 0.0f;
    const auto [lo, hi] = std::minmax_element(samples.begin(), samples.end());
    return *hi - *lo;
}

float secondDifferenceSum(std::span<const float> samples) {
    float sum = 0.0f;
    // Adding 2 to k, rather than subtracting from the unsigned size, keeps blocks of under three
    // samples from wrapping; they sum to 0. The samples 0, 1, 2, 1 give 0 + 2 = 2.
    for (std::size_t k = 0; k + 2 < samples.size(); ++k)
        sum += std::abs((samples[k + 2] - samples[k + 1]) - (samples[k + 1] - samples[k]));
    return sum;
}

float periodCountFrequency(std::uint32_t count) {
    return count == 0 ? 0.0f : static_cast<float>(OSC_CLOCK_HZ / count);
}

bool Spectrum::compute(std::span<const float, RMS_CAPTURE_SIZE> samples) {
    return fft_.transform(samples);
}

HarmonicRatio harmonicRatio(const Spectrum& spectrum, std::uint32_t periodCount) {
    HarmonicRatio r;
    // A zero count would be an infinite frequency: no bin to look at.
    if (periodCount == 0) return r;
    const float f = periodCountFrequency(periodCount);
    // Each bin is truncated on its own, so the second need not be twice the first: a count of
    // 81921 is about 1200 Hz, giving bins 25 and 51.
    r.fundamentalBin = static_cast<int>(f * BINS_PER_HZ);
    r.secondBin = static_cast<int>(f * (2.0f * BINS_PER_HZ));
    // The fundamental's bin never exceeds the second's, so this one check keeps both within the
    // upper limit. The bins stay filled in while valid remains false.
    if (r.secondBin < 1 || r.secondBin > Orvo::FFT::BINS - 1) return r;
    r.fundamental = spectrum.magnitude(r.fundamentalBin);
    r.second = spectrum.magnitude(r.secondBin);
    if (r.fundamental == 0.0f) return r;
    r.ratio = r.second / r.fundamental;
    // False for a NaN ratio, which the zero test above lets through.
    r.valid = r.ratio >= 0.0f;
    return r;
}

float trackPitch(PitchTracker& tracker, std::span<const float, PITCH_CAPTURE_SIZE> samples) {
    // Rewinds the write index, so the last sample of this block is the one that runs the detection
    // and the frequency is ready right after the loop.
    tracker.start();
    for (float x : samples) tracker.addSample(x);
    return tracker.frequency();
}

PitchReading readPitch(PitchTracker& tracker, std::span<const float, PITCH_CAPTURE_SIZE> samples) {
    PitchReading r;
    r.pitch = trackPitch(tracker, samples);
    r.quality = tracker.quality();
    const float s = sumOfSquares(samples);
    r.rms = std::sqrt(s / static_cast<float>(PITCH_CAPTURE_SIZE));
    // The first failed check names the reason, while pitch, quality and rms are filled in either
    // way. A block without a pitch has quality 0 and so ends as QualityTooLow, not as a pitch of 0
    // Hz that passes the bounds.
    if (s < MIN_PITCH_SUM_OF_SQUARES)
        r.check = PitchCheck::RmsTooLow;
    else if (r.quality < MIN_PITCH_QUALITY)
        r.check = PitchCheck::QualityTooLow;
    else if (r.pitch < 0.0f || r.pitch > LOW_PITCH_TRACKER_MAX_FREQUENCY)
        r.check = PitchCheck::OutOfBounds;
    else
        r.check = PitchCheck::Valid;
    return r;
}

}  // namespace cal
