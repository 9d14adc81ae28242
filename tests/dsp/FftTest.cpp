// Window generator and the GSL-backed spectrum analyser.
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <numbers>
#include <vector>

#include "dsp/FFT.h"
#include "dsp/Window.h"

namespace {

constexpr double PI = std::numbers::pi;

// The sinc window's own parabolic sine (its gain near 0 is 0.987, not 1).
double parabolicSin(double f) {
    // The parabola is 0 at f = 0 and at f = ±pi, and ±1 at ±pi/2. The correction on the next line
    // vanishes wherever |g| is 0 or 1, so it bends the curve only between those points. Near 0 the
    // slope is 1.2732395 x (1 - 0.225) = 0.987.
    const double g = (1.2732395 - 0.4052847 * std::fabs(f)) * f;
    return g + 0.225 * g * (std::fabs(g) - 1.0);
}

// f must not be 0, since the ratio divides by it. The callers pass odd multiples of pi/513, the
// smallest giving about 0.937. Numerator and denominator change sign together, so a negative f
// gives the same value as a positive one.
double sincPower5(double f) {
    return std::pow(parabolicSin(f) / f, 5);
}

// One sample of one window: type is the selector given to makeWindow, and expected is worked out
// in double from that type's formula.
struct WindowCase {
    int type;
    int index;
    double expected;
};

TEST(MakeWindow, ValuesByType) {
    constexpr int N = 512;
    // Types 7, 9 and 10 divide by N - 1 = 511, while types 1 to 4 divide by N + 1 = 513. Types 2
    // and 4 also count from index + 1. Sharing one step between them would miss the tolerance.
    const double c = 2.0 * PI / (N - 1);
    const WindowCase cases[] = {
        {-2, 100, 1.0},
        {-1, 0, 1.0},
        {0, 0, sincPower5(PI / 513 * -511)},
        {0, 255, sincPower5(PI / 513 * -1)},
        {1, 0, 0.0},
        {1, 100, 0.5 * (1 - std::cos(2 * PI * 100 / 513))},
        {1, 511, 0.0},
        {2, 0, 0.54 - 0.46 * std::cos(2 * PI / 513)},
        {3, 10, std::exp(-std::pow(5.4366 / 513 * (11 - 256.5), 2))},
        {4, 20,
         0.402 - 0.498 * std::cos(2 * PI * 21 / 513) + 0.098 * std::cos(4 * PI * 21 / 513) +
             0.001 * std::cos(6 * PI * 21 / 513)},
        {6, 100, std::sin(PI * 100 / 511)},
        {7, 100, 0.5 * (1 - std::cos(c * 100))},
        {8, 0, 1 - std::fabs(2.0 / 512 * (0 - 255.5))},
        {9, 50, 0.42 - 0.5 * std::cos(c * 50) + 0.08 * std::cos(2 * c * 50)},
        {10, 50,
         0.35875 - 0.48829 * std::cos(c * 50) + 0.14128 * std::cos(2 * c * 50) -
             0.01168 * std::cos(3 * c * 50)},
    };
    for (const WindowCase& w : cases) {
        // -7 lies outside the expected values, so an index that was never written fails the
        // comparison.
        std::vector<float> out(N, -7.0f);
        Orvo::makeWindow(out.data(), N, w.type);
        const double tol = 1e-6;
        EXPECT_NEAR(out[w.index], w.expected, tol) << "type " << w.type << " index " << w.index;
        // The mirrored half must match to the bit. This is why type 1 is 0 at index 511, where its
        // own formula would give about 0.00015.
        for (int i = 0; i < N; ++i) ASSERT_EQ(out[i], out[N - 1 - i]) << w.type << " at " << i;
    }
}

// Slots past the requested length act as guards: they must still hold -7 after a call for a single
// sample.
TEST(MakeWindow, EdgeLengthsAndUnknownTypes) {
    std::array<float, 3> one = {-7.0f, -7.0f, -7.0f};
    Orvo::makeWindow(one.data(), 1, 7);
    EXPECT_EQ(one[0], 1.0f);  // no division by n - 1 = 0
    EXPECT_EQ(one[1], -7.0f);
    // With n = 1 the divisor n + 1 is 2, so the window is 0.54 - 0.46 x cos(pi) = 1.
    Orvo::makeWindow(one.data(), 1, 2);
    EXPECT_NEAR(one[0], 1.0f, 1e-6);
    EXPECT_EQ(one[1], -7.0f);
    for (int type : {0, 1, 2, 3, 4, 6, 7, 8, 9, 10}) {
        one[0] = -7.0f;
        Orvo::makeWindow(one.data(), 1, type);
        EXPECT_TRUE(std::isfinite(one[0])) << type;
        EXPECT_NE(one[0], -7.0f) << type;
    }
    // Odd lengths: the centre of the half-computed types is written too.
    std::array<float, 5> odd;
    // For n = 5 the centre is index 2, which has no mirror partner to be copied from. Its value is
    // 0.5 x (1 - cos(4 pi / 6)) = 0.75.
    odd.fill(-7.0f);
    Orvo::makeWindow(odd.data(), 5, 1);
    EXPECT_NEAR(odd[2], 0.5 * (1 - std::cos(2 * PI * 2 / 6)), 1e-6);
    EXPECT_EQ(odd[0], odd[4]);
    // Unknown types, zero length and null output write nothing.
    odd.fill(-7.0f);
    Orvo::makeWindow(odd.data(), 5, 5);
    Orvo::makeWindow(odd.data(), 5, 42);
    Orvo::makeWindow(odd.data(), 0, 1);
    Orvo::makeWindow(nullptr, 5, 1);
    for (float v : odd) EXPECT_EQ(v, -7.0f);
}

// A real input of 512 samples has 512 / 2 + 1 = 257 distinct bins, from DC at 0 to Nyquist at 256.
TEST(FFT, ConstructionState) {
    const Orvo::FFT fft;
    EXPECT_EQ(fft.sampleRate_, 24000);
    EXPECT_EQ(fft.size_, 512);
    EXPECT_EQ(fft.binCount_, 257);
    EXPECT_EQ(fft.windowType_, 1);
    ASSERT_EQ(fft.window_.size(), 512u);
    EXPECT_EQ(fft.window_[0], 0.0f);
    EXPECT_EQ(fft.window_[511], 0.0f);
    EXPECT_EQ(fft.bins_.size(), 257u);
}

// The bin is a whole number, so the sine completes whole periods in the 512 samples and peaks
// exactly on a bin.
struct SineCase {
    int windowType;
    int bin;
    double amplitude;
};

TEST(FFT, KnownSineLandsInItsBin) {
    const SineCase cases[] = {
        {-1, 10, 1.0}, {-1, 64, 0.25}, {1, 10, 1.0}, {1, 100, 0.5}, {9, 33, 1.0}};
    for (const SineCase& c : cases) {
        Orvo::FFT fft;
        // Overwriting window_ in place changes what transform() multiplies by, without touching
        // windowType_.
        Orvo::makeWindow(fft.window_.data(), 512, c.windowType);
        double windowSum = 0.0;
        // The flat window sums to 512, so amplitude 0.25 in bin 64 is expected to read 0.25 x 512
        // / 2 = 64.
        for (float w : fft.window_) windowSum += w;
        std::array<float, 512> x{};
        for (int i = 0; i < 512; ++i)
            x[i] = static_cast<float>(c.amplitude * std::sin(2 * PI * c.bin * i / 512.0));
        ASSERT_TRUE(fft.transform(x));
        int peak = 0;
        for (int k = 1; k < 257; ++k)
            if (fft.magnitude(k) > fft.magnitude(peak)) peak = k;
        EXPECT_EQ(peak, c.bin) << c.windowType;
        // A sine of amplitude A in bin k gives A x (sum of the window) / 2.
        EXPECT_NEAR(fft.magnitude(c.bin), c.amplitude * windowSum / 2.0,
                    c.amplitude * windowSum * 0.01)
            << c.windowType;
        // input_ keeps the samples as given, before the window is applied.
        EXPECT_EQ(fft.input_[7], x[7]);
    }
}

TEST(FFT, DcNyquistAndPhaseLayout) {
    Orvo::FFT fft;
    Orvo::makeWindow(fft.window_.data(), 512, -1);
    std::array<float, 512> x{};
    // Samples alternate between 0.75 and 0.25: a mean of 0.5 plus a Nyquist tone of 0.25. These
    // two bins have no mirror image to share energy with, so they read 0.5 x 512 = 256 and 0.25 x
    // 512 = 128, without the halving a sine gets.
    for (int i = 0; i < 512; ++i) x[i] = 0.5f + ((i % 2) ? -0.25f : 0.25f);
    ASSERT_TRUE(fft.transform(x));
    EXPECT_NEAR(fft.bins_[0].re, 256.0f, 1e-3);
    EXPECT_EQ(fft.bins_[0].im, 0.0f);
    EXPECT_NEAR(fft.bins_[256].re, 128.0f, 1e-3);
    EXPECT_EQ(fft.bins_[256].im, 0.0f);
    // A cosine is all real, a sine all imaginary (negative, by GSL's sign convention).
    for (int i = 0; i < 512; ++i) x[i] = static_cast<float>(std::cos(2 * PI * 5 * i / 512.0));
    ASSERT_TRUE(fft.transform(x));
    EXPECT_NEAR(fft.bins_[5].re, 256.0f, 1e-2);
    EXPECT_NEAR(fft.bins_[5].im, 0.0f, 1e-2);
    for (int i = 0; i < 512; ++i) x[i] = static_cast<float>(std::sin(2 * PI * 5 * i / 512.0));
    ASSERT_TRUE(fft.transform(x));
    EXPECT_NEAR(fft.bins_[5].re, 0.0f, 1e-2);
    EXPECT_NEAR(fft.bins_[5].im, -256.0f, 1e-2);
    // Valid bins are 0 to 256; an index on either side reads as 0.
    EXPECT_EQ(fft.magnitude(-1), 0.0f);
    EXPECT_EQ(fft.magnitude(257), 0.0f);
}

}  // namespace
