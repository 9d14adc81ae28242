// Fundamental frequency of one captured block of voice audio by normalised autocorrelation.
#pragma once

#include <cstdint>
#include <vector>

#include "contracts/SystemConstants.h"

// Upper frequency limits of the two trackers the calibrator uses.
inline constexpr float LOW_PITCH_TRACKER_MAX_FREQUENCY = 1200.0f;
inline constexpr float HIGH_PITCH_TRACKER_MAX_FREQUENCY = 12000.0f;

// Finds the correlation peak over lags from one period of the maximum frequency to one of
// 15 Hz, refines it by parabolic interpolation and divides a multiple of the period back down.
// Used by one thread at a time; allocates only at construction.
class PitchTracker {
  public:
    static constexpr float MIN_FREQUENCY = 15.0f;
    static constexpr std::int32_t MAX_LAG = 1601;               // 15 Hz plus one sample
    static constexpr std::int32_t BUFFER_LENGTH = 2 * MAX_LAG;  // one capture
    static constexpr float SUBHARMONIC_THRESHOLD = 0.1f;
    static constexpr float NO_RESULT = -1.0f;

    explicit PitchTracker(float maxFrequency);

    // Begins a measurement: the next BUFFER_LENGTH samples form the block.
    void start();
    // Stores one sample; the last sample of a block runs detect().
    void addSample(float x);
    // Measures the block as it stands.
    void detect();

    // Peak correlation of the last detection (0 when it found no pitch).
    float quality() const { return quality_; }
    // Hz; 0 when the last detection found no pitch, NO_RESULT before a block is complete.
    float frequency() const { return frequency_; }
    std::int32_t minLag() const { return minLag_; }
    // Normalised correlation at a lag of the last detection (minLag - 1 to MAX_LAG + 1).
    double correlation(std::int32_t lag) const;

  private:
    void computeCorrelations();
    float subharmonicPeriod(std::int32_t peakLag, float period, double peak) const;

    std::int32_t minLag_;
    std::vector<float> samples_;
    std::vector<double> correlation_;
    std::int32_t writeIndex_ = 0;
    float quality_ = 0.0f;
    float frequency_ = NO_RESULT;
};
