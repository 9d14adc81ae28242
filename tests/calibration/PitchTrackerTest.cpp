/*
 * Feeds synthetic captures to the low and the high pitch tracker and compares the pitch they
 * report with the known one, in cents. A block goes in sample by sample after start, and the last
 * sample triggers the detection, after which frequency, quality and correlation can be read. The
 * tests move from lag limits and exact sines to noisy waves, range ends, blocks without pitch and
 * incomplete blocks. Several tests reuse one tracker for many blocks, so a result left over from
 * an earlier block would show up as a wrong pitch.
 */
#include "calibration/PitchTracker.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>
#include <numbers>
#include <random>
#include <vector>

#include "tests/support/RealTimeScope.h"

namespace {

enum class Wave { Sine, Saw, Pulse };

// One capture of a wave band-limited below the capture's Nyquist frequency.
std::vector<float> capture(Wave wave, double frequency, float noise = 0.0f, double phase = 0.3) {
    std::vector<float> out(PitchTracker::BUFFER_LENGTH);
    // The fixed seed gives every capture the same noise sequence, so a failure repeats on the next
    // run.
    std::mt19937 rng(7);
    std::normal_distribution<float> gauss(0.0f, 1.0f);
    const double w = 2.0 * std::numbers::pi * frequency / SAMPLE_RATE;
    for (std::size_t n = 0; n < out.size(); ++n) {
        double s = 0.0;
        if (wave == Wave::Sine) {
            s = std::sin(w * n + phase);
        } else {
            // Summing harmonics avoids aliases, which would add tones unrelated to the pitch. At
            // 1000 Hz and 24000 samples per second this gives harmonics 1 to 11; at 11000 Hz only
            // the fundamental is left, so a saw is then a sine.
            for (int h = 1; h * frequency < SAMPLE_RATE / 2; ++h) {
                // The pulse has a 30 % duty cycle, which makes its tenth harmonic vanish.
                s += wave == Wave::Saw
                         ? std::sin(h * (w * n + phase)) / h
                         : std::sin(std::numbers::pi * h * 0.3) / h * std::cos(h * (w * n + phase));
            }
            s *= 0.5;
        }
        out[n] = static_cast<float>(s) + (noise > 0.0f ? noise * gauss(rng) : 0.0f);
    }
    return out;
}

// The block must hold BUFFER_LENGTH samples; with fewer, the tracker has no result to read.
void measure(PitchTracker& t, const std::vector<float>& block) {
    t.start();
    for (float x : block) t.addSample(x);
}

// Positive means sharp. A measured frequency of 0 gives minus infinity, which fails any tolerance
// check.
double cents(double measured, double actual) {
    return 1200.0 * std::log2(measured / actual);
}

// Trackers are large; keep them off the test's stack.
std::unique_ptr<PitchTracker> lowTracker() {
    return std::make_unique<PitchTracker>(LOW_PITCH_TRACKER_MAX_FREQUENCY);
}
std::unique_ptr<PitchTracker> highTracker() {
    return std::make_unique<PitchTracker>(HIGH_PITCH_TRACKER_MAX_FREQUENCY);
}

TEST(PitchTracker, LagRanges) {
    // Lag is the period in samples, so 19 caps the low tracker at 24000 / 19, about 1263 Hz.
    EXPECT_EQ(lowTracker()->minLag(), 19);
    EXPECT_EQ(highTracker()->minLag(), 1);
    EXPECT_EQ(PitchTracker::BUFFER_LENGTH, 3202);
    // Nonsense limits still give a usable lag range.
    EXPECT_EQ(PitchTracker(0.0f).minLag(), PitchTracker::MAX_LAG);
    // 24000 / 48000 is half a sample, which is held at the smallest lag of 1.
    EXPECT_EQ(PitchTracker(48000.0f).minLag(), 1);
    EXPECT_EQ(PitchTracker(std::numeric_limits<float>::quiet_NaN()).minLag(),
              PitchTracker::MAX_LAG);
}

// Sines starting at phase 0, as the calibrator's reference checks use.
TEST(PitchTracker, ReferenceSinesWithinOneHundredthOfACent) {
    auto low = lowTracker();
    measure(*low, capture(Wave::Sine, 440.0, 0.0f, 0.0));
    // The period of 440 Hz is 54.55 samples. The nearest whole lag, 55, would read 436.4 Hz, about
    // 14 cents flat, so the tolerance can only be met by interpolating between lags.
    EXPECT_NEAR(low->quality(), 1.0f, 1e-5f);
    EXPECT_NEAR(cents(low->frequency(), 440.0), 0.0, 0.01);
    // The 600-sample peak is 11 periods; correlation there is full.
    EXPECT_GT(low->correlation(600), 0.9999);

    auto high = highTracker();
    measure(*high, capture(Wave::Sine, 5000.0, 0.0f, 0.0));
    EXPECT_NEAR(cents(high->frequency(), 5000.0), 0.0, 0.01);
}

TEST(PitchTracker, WavesAcrossEachTrackersRange) {
    struct Case {
        bool high;
        Wave wave;
        float noise;
        double from, to;
        double toleranceCents;
        float minQuality;
    };
    // Noise costs the low tracker's sine the most, 5 cents against 1.5 for the others: a slow sine
    // has a broad, flat correlation peak that noise shifts easily, while harmonics sharpen it.
    const Case cases[] = {
        {false, Wave::Sine, 0.0f, 20.0, 1200.0, 0.03, 0.999f},
        {false, Wave::Saw, 0.0f, 20.0, 1200.0, 0.5, 0.99f},
        {false, Wave::Pulse, 0.0f, 20.0, 1200.0, 0.5, 0.99f},
        {false, Wave::Sine, 0.05f, 20.0, 1200.0, 5.0, 0.99f},
        {false, Wave::Saw, 0.05f, 20.0, 1200.0, 1.5, 0.97f},
        {false, Wave::Pulse, 0.05f, 20.0, 1200.0, 1.5, 0.96f},
        {true, Wave::Sine, 0.0f, 1000.0, 11000.0, 0.05, 0.999f},
        {true, Wave::Saw, 0.0f, 1000.0, 11000.0, 0.1, 0.99f},
        {true, Wave::Pulse, 0.0f, 1000.0, 11000.0, 0.1, 0.99f},
        {true, Wave::Sine, 0.05f, 1000.0, 11000.0, 0.1, 0.99f},
        {true, Wave::Saw, 0.05f, 1000.0, 11000.0, 0.2, 0.97f},
        {true, Wave::Pulse, 0.05f, 1000.0, 11000.0, 0.2, 0.96f},
    };
    auto low = lowTracker();
    auto high = highTracker();
    for (const Case& c : cases) {
        PitchTracker& t = c.high ? *high : *low;
        // Steps of a fifth plus a little, so periods fall between whole samples.
        for (double f = c.from; f <= c.to; f *= std::pow(2.0, 7.3 / 12.0)) {
            measure(t, capture(c.wave, f, c.noise));
            EXPECT_NEAR(cents(t.frequency(), f), 0.0, c.toleranceCents)
                << (c.high ? "high" : "low") << " tracker, wave " << static_cast<int>(c.wave)
                << " noise " << c.noise << " at " << f << " Hz";
            EXPECT_GE(t.quality(), c.minQuality) << f << " Hz";
        }
    }
}

TEST(PitchTracker, LimitsOfEachTracker) {
    auto low = lowTracker();
    auto high = highTracker();
    // Above its range the low tracker finds a multiple of the period, never the pitch.
    for (double f : {1500.0, 3000.0}) {
        measure(*low, capture(Wave::Sine, f));
        EXPECT_GT(std::fabs(cents(low->frequency(), f)), 100.0) << f;
        EXPECT_LE(low->frequency(), 24000.0f / 19.0f) << f;
    }
    // A period of 19.2 samples lies just inside the shortest lag, so the peak must be found right
    // at the edge of the search.
    measure(*low, capture(Wave::Sine, 1250.0));
    EXPECT_NEAR(cents(low->frequency(), 1250.0), 0.0, 0.05);
    // Both reach down to 15 Hz.
    for (PitchTracker* t : {low.get(), high.get()}) {
        measure(*t, capture(Wave::Sine, 15.5));
        EXPECT_NEAR(cents(t->frequency(), 15.5), 0.0, 0.05);
    }
    // Below that the correlation still rises at the first searched lag: rejected.
    for (PitchTracker* t : {low.get(), high.get()}) {
        // One period is 4800 samples, longer than the whole block of 3202, so no lag can match it.
        measure(*t, capture(Wave::Sine, 5.0));
        EXPECT_EQ(t->quality(), 0.0f);
        EXPECT_EQ(t->frequency(), 0.0f);
    }
    EXPECT_DOUBLE_EQ(high->correlation(0), 1.0);
}

TEST(PitchTracker, BlocksWithoutPitchReportNone) {
    auto low = lowTracker();
    // Silence has no energy to normalise by, a constant has no period, and NaN makes every ordered
    // comparison false; all three must end in zeros.
    const std::vector<std::vector<float>> blocks = {
        std::vector<float>(PitchTracker::BUFFER_LENGTH, 0.0f),
        std::vector<float>(PitchTracker::BUFFER_LENGTH, 0.25f),
        std::vector<float>(PitchTracker::BUFFER_LENGTH, std::numeric_limits<float>::quiet_NaN()),
    };
    for (const auto& block : blocks) {
        measure(*low, block);
        EXPECT_EQ(low->quality(), 0.0f);
        EXPECT_EQ(low->frequency(), 0.0f);
    }
    auto high = highTracker();
    measure(*high, blocks[0]);
    EXPECT_EQ(high->frequency(), 0.0f);
}

TEST(PitchTracker, IncompleteBlockLeavesNoResultAndNextBlockMeasures) {
    auto t = lowTracker();
    const std::vector<float> block = capture(Wave::Sine, 220.0);
    t->start();
    // Stops one sample short, at 3201 of 3202, to show that nothing is reported early.
    for (std::size_t n = 0; n + 1 < block.size(); ++n) t->addSample(block[n]);
    EXPECT_EQ(t->frequency(), PitchTracker::NO_RESULT);
    t->addSample(block.back());
    EXPECT_NEAR(cents(t->frequency(), 220.0), 0.0, 0.05);

    // A new start forgets the old result until the block is full again.
    t->start();
    for (int n = 0; n < 100; ++n) t->addSample(block[n]);
    EXPECT_EQ(t->frequency(), PitchTracker::NO_RESULT);
}

TEST(PitchTracker, DetectionAllocatesNothing) {
    auto t = highTracker();
    const std::vector<float> block = capture(Wave::Saw, 2000.0);
    // The scope opens after the tracker and the block have been allocated and closes before they
    // are freed, so it covers only the measurement, including the detection on the last sample.
    testsupport::RealTimeScope scope;
    measure(*t, block);
    EXPECT_TRUE(scope.clean()) << scope.describe();
}

}  // namespace
