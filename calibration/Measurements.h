// Figures the automatic calibration takes from captured blocks of codec input: RMS, triangle
// shape, spectrum magnitudes and the resonance pitch.
#pragma once

#include <array>
#include <cstdint>
#include <span>

#include "calibration/PitchTracker.h"
#include "dsp/FFT.h"

namespace cal {

inline constexpr int RMS_CAPTURE_SIZE = Orvo::FFT::SIZE;                // 512
inline constexpr int PITCH_CAPTURE_SIZE = PitchTracker::BUFFER_LENGTH;  // 3202
inline constexpr double OSC_CLOCK_HZ = 98305000.0;
// Spectrum bins per Hz (512 points at 24 kHz).
inline constexpr float BINS_PER_HZ = 0.021333333f;

// Subtracts the mean in place and returns it.
float removeMean(std::span<float> samples);
float sumOfSquares(std::span<const float> samples);
float rmsOf(std::span<const float> samples);
float peakToPeak(std::span<const float> samples);
// Sum of absolute second differences: zero for straight lines, the slope changes otherwise.
float secondDifferenceSum(std::span<const float> samples);

// Frequency of a hardware period count; 0 for a count of 0.
float periodCountFrequency(std::uint32_t count);

// The spectrum of one 512-sample capture through the shared analyser (Hann window).
class Spectrum {
  public:
    bool compute(std::span<const float, RMS_CAPTURE_SIZE> samples);
    float magnitude(int bin) const { return fft_.magnitude(bin); }
    const Orvo::FFT& analyser() const { return fft_; }

  private:
    Orvo::FFT fft_;
};

// Second harmonic over fundamental of an oscillator whose period count is given; the bins are
// the truncated products of frequency and bins per Hz. Returns false (ratio untouched) when the
// second harmonic's bin is outside 1..256 or the fundamental is silent.
struct HarmonicRatio {
    bool valid = false;
    int fundamentalBin = 0;
    int secondBin = 0;
    float fundamental = 0.0f;
    float second = 0.0f;
    float ratio = 0.0f;
};
HarmonicRatio harmonicRatio(const Spectrum& spectrum, std::uint32_t periodCount);

// Resonance pitch of a mean-removed pitch capture, checked as the range search needs it.
enum class PitchCheck : std::uint8_t { Valid, RmsTooLow, QualityTooLow, OutOfBounds };
struct PitchReading {
    PitchCheck check = PitchCheck::RmsTooLow;
    float pitch = PitchTracker::NO_RESULT;
    float quality = 0.0f;
    float rms = 0.0f;
};
inline constexpr float MIN_PITCH_SUM_OF_SQUARES = 0.051232f;  // an RMS of 0.004
inline constexpr float MIN_PITCH_QUALITY = 0.99f;
// Runs the tracker over the block (starting it afresh) and checks level, quality and range.
PitchReading readPitch(PitchTracker& tracker, std::span<const float, PITCH_CAPTURE_SIZE> samples);
// Only the tracker's frequency, for the filter sweep (which checks on its own terms).
float trackPitch(PitchTracker& tracker, std::span<const float, PITCH_CAPTURE_SIZE> samples);

}  // namespace cal
