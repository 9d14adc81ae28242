#include "calibration/PitchTracker.h"

#include <algorithm>
#include <cmath>

namespace {

// Lags below 1 would leave no lower neighbour; above MAX_LAG no search range.
std::int32_t minLagFor(float maxFrequency) {
    if (!(maxFrequency > 0.0f)) return PitchTracker::MAX_LAG;
    const float lag = std::floor(static_cast<float>(SAMPLE_RATE) / maxFrequency);
    return static_cast<std::int32_t>(std::clamp(lag - 1.0f, 1.0f, float{PitchTracker::MAX_LAG}));
}

}  // namespace

PitchTracker::PitchTracker(float maxFrequency)
    : minLag_(minLagFor(maxFrequency)),
      samples_(BUFFER_LENGTH, 0.0f),
      correlation_(MAX_LAG + 2, 0.0) {}

void PitchTracker::start() {
    writeIndex_ = 0;
    frequency_ = NO_RESULT;
}

void PitchTracker::addSample(float x) {
    samples_[writeIndex_] = x;
    if (++writeIndex_ >= BUFFER_LENGTH) {
        writeIndex_ = 0;
        detect();
    }
}

double PitchTracker::correlation(std::int32_t lag) const {
    if (lag < 0 || lag > MAX_LAG + 1) return 0.0;
    return correlation_[lag];
}

void PitchTracker::computeCorrelations() {
    const float* x = samples_.data();
    for (std::int32_t lag = minLag_ - 1; lag <= MAX_LAG + 1; ++lag) {
        double sxy = 0.0;
        double sxx = 0.0;
        double syy = 0.0;
        for (std::int32_t k = 0; k < BUFFER_LENGTH - lag; ++k) {
            const float a = x[k];
            const float b = x[k + lag];
            sxy += a * b;
            sxx += a * a;
            syy += b * b;
        }
        // A silent stretch has no correlation rather than 0 / 0.
        const double energy = std::sqrt(syy * sxx);
        correlation_[lag] = energy > 0.0 ? sxy / energy : 0.0;
    }
}

void PitchTracker::detect() {
    quality_ = 0.0f;
    computeCorrelations();

    std::int32_t peakLag = minLag_;
    for (std::int32_t lag = minLag_ + 1; lag <= MAX_LAG; ++lag)
        if (correlation_[lag] > correlation_[peakLag]) peakLag = lag;
    const double a = correlation_[peakLag];
    const double b = correlation_[peakLag - 1];
    const double c = correlation_[peakLag + 1];

    // A peak at an end of the range that still rises beyond it, a flat peak (constant signal)
    // and a block without any positive correlation (silence, noise bursts, NaN) carry no pitch.
    const double curvature = 2.0 * a - b - c;
    if (!(a > 0.0) || b > a || c > a || !(curvature > 0.0)) {
        frequency_ = 0.0f;
        return;
    }

    quality_ = static_cast<float>(a);
    const float period = static_cast<float>(peakLag + 0.5 * (c - b) / curvature);
    frequency_ = static_cast<float>(SAMPLE_RATE) / subharmonicPeriod(peakLag, period, a);
}

// The peak may sit on a multiple of the period: takes the largest divisor j for which the
// correlation is high at every fraction k / j of the peak.
float PitchTracker::subharmonicPeriod(std::int32_t peakLag, float period, double peak) const {
    const double threshold = SUBHARMONIC_THRESHOLD * peak;
    for (std::int32_t j = peakLag / minLag_; j >= 2; --j) {
        const float t = period / static_cast<float>(j);
        bool allHigh = true;
        for (std::int32_t k = 1; k < j && allHigh; ++k) {
            const auto lag = static_cast<std::int32_t>(static_cast<float>(k) * t + 0.5f);
            allHigh = correlation(lag) >= threshold;
        }
        if (allHigh) return t;
    }
    return period;
}
