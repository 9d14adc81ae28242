/*
 * Checks the signal measurements on synthetic blocks whose answers can be worked out by hand, then
 * the CSV dump on a temporary root. The sine blocks are built from a bin number, so the same
 * helper serves the RMS and the spectrum checks. Level, triangle shape and harmonic ratio are
 * computed straight from a block or its spectrum, while the pitch check also needs a tracker,
 * which is carried from case to case. The dump test scripts a failing rename to see what survives
 * on disk.
 */
#include "calibration/Measurements.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <numbers>
#include <sstream>
#include <vector>

#include "calibration/CsvDump.h"
#include "platform/Commands.h"
#include "platform/DataRoot.h"
#include "platform/ReplaceFile.h"
#include "tests/support/TempRoot.h"

namespace {

constexpr double TWO_PI = 2.0 * std::numbers::pi;

// A whole bin number gives that many complete cycles in the block, so the mean is zero and the RMS
// is exactly amplitude / sqrt(2), about 0.354 for 0.5.
std::array<float, cal::RMS_CAPTURE_SIZE> sineBlock(double bin, float amplitude) {
    std::array<float, cal::RMS_CAPTURE_SIZE> b{};
    for (int k = 0; k < cal::RMS_CAPTURE_SIZE; ++k)
        b[k] = amplitude * static_cast<float>(std::sin(TWO_PI * bin * k / cal::RMS_CAPTURE_SIZE));
    return b;
}

TEST(Measurements, RmsOfKnownSignals) {
    auto sine = sineBlock(8, 0.5f);
    EXPECT_NEAR(cal::rmsOf(sine), 0.5f / std::sqrt(2.0f), 1e-5);

    std::array<float, cal::RMS_CAPTURE_SIZE> silent{};
    EXPECT_EQ(cal::rmsOf(silent), 0.0f);

    // An offset is no signal once the mean is gone.
    std::array<float, cal::RMS_CAPTURE_SIZE> dc{};
    dc.fill(0.25f);
    // removeMean returns the offset it found and subtracts it in place, which is why the RMS of
    // the same block is then zero.
    EXPECT_NEAR(cal::removeMean(dc), 0.25f, 1e-6);
    EXPECT_NEAR(cal::rmsOf(dc), 0.0f, 1e-6);
}

TEST(Measurements, TriangleShapeIsTheSumOfSlopeChanges) {
    std::vector<float> ramp(512);
    // The slope is constant, so every second difference is zero apart from float rounding, which
    // the tolerance absorbs.
    for (int k = 0; k < 512; ++k) ramp[k] = -0.5f + k / 512.0f;
    EXPECT_NEAR(cal::secondDifferenceSum(ramp), 0.0f, 1e-4);

    // Rising 0.01 per sample for 60 samples, falling 0.015 per sample for 40: each corner
    // changes the slope by 0.025, and 512 samples starting mid-slope hold ten corners.
    std::vector<float> tri(512);
    float x = 0.0f;
    for (int k = 0; k < 512; ++k) {
        tri[k] = x;
        // The offset of 30 starts the wave halfway up: x climbs to 0.3 at sample 30, falls to -0.3
        // at 70 and repeats every 100. The corners lie at 30, 70, 130 and so on up to 470.
        const int pos = (k + 30) % 100;
        x += pos < 60 ? 0.01f : -0.015f;
    }
    EXPECT_NEAR(cal::secondDifferenceSum(tri), 10 * 0.025f, 1e-4);
    EXPECT_NEAR(cal::peakToPeak(tri), 0.6f, 1e-4);
}

TEST(Measurements, SpectrumPeakAndHarmonicRatio) {
    cal::Spectrum spectrum;
    auto block = sineBlock(20, 0.5f);
    ASSERT_TRUE(spectrum.compute(block));
    int peak = 0;
    for (int k = 1; k < Orvo::FFT::BINS; ++k)
        if (spectrum.magnitude(k) > spectrum.magnitude(peak)) peak = k;
    EXPECT_EQ(peak, 20);
    // Hann window: a bin-centred sine of amplitude A has magnitude A * 512 / 4.
    EXPECT_NEAR(spectrum.magnitude(20), 0.5f * 128.0f, 0.5f);

    // 375 Hz fundamental (bin 8) with a quarter-level second harmonic (bin 16).
    auto two = sineBlock(8, 0.4f);
    // The Hann window spreads a bin-centred sine only into its direct neighbours, so bins 7 to 9
    // and 15 to 17 do not mix and the ratio stays 0.1 / 0.4.
    const auto second = sineBlock(16, 0.1f);
    for (int k = 0; k < cal::RMS_CAPTURE_SIZE; ++k) two[k] += second[k];
    ASSERT_TRUE(spectrum.compute(two));
    // The count works as a period: 262140 stands for 375 Hz, and a smaller count means a higher
    // frequency in proportion.
    const cal::HarmonicRatio r = cal::harmonicRatio(spectrum, 262140);
    ASSERT_TRUE(r.valid);
    EXPECT_EQ(r.fundamentalBin, 8);
    EXPECT_EQ(r.secondBin, 16);
    EXPECT_NEAR(r.ratio, 0.25f, 1e-3);

    EXPECT_FALSE(cal::harmonicRatio(spectrum, 0).valid);      // no count: no frequency
    // Bins are 375 / 8 = 46.875 Hz apart, so the fundamental would fall near bin 210 and its
    // second harmonic near 419, beyond the 256 that a 512-point transform reaches.
    EXPECT_FALSE(cal::harmonicRatio(spectrum, 10000).valid);  // 9830 Hz: bin 419
}

TEST(Measurements, ResonancePitchChecks) {
    PitchTracker tracker(LOW_PITCH_TRACKER_MAX_FREQUENCY);
    std::array<float, cal::PITCH_CAPTURE_SIZE> block{};
    struct Case {
        float hz;
        float amplitude;
        cal::PitchCheck check;
    };
    for (const Case c :
         {Case{18.0f, 0.4f, cal::PitchCheck::Valid}, Case{440.0f, 0.3f, cal::PitchCheck::Valid},
          Case{440.0f, 0.003f, cal::PitchCheck::RmsTooLow},
          Case{0.0f, 0.0f, cal::PitchCheck::RmsTooLow}}) {
        for (int k = 0; k < cal::PITCH_CAPTURE_SIZE; ++k)
            block[k] = c.amplitude * static_cast<float>(std::sin(TWO_PI * c.hz * k / 24000.0));
        // A capture rarely holds whole cycles, above all at 18 Hz with 1333 samples each, so the
        // sine leaves an offset that would distort the RMS. The 5 % RMS tolerance below allows for
        // the same partial cycle.
        cal::removeMean(block);
        const cal::PitchReading r = cal::readPitch(tracker, block);
        EXPECT_EQ(r.check, c.check) << c.hz << " Hz at " << c.amplitude;
        if (c.check == cal::PitchCheck::Valid) {
            EXPECT_NEAR(r.pitch, c.hz, c.hz * 0.005f);
            EXPECT_NEAR(r.rms, c.amplitude / std::sqrt(2.0f), c.amplitude * 0.05f);
        }
    }
}

std::string readHostFile(const std::string& systemPath) {
    std::ifstream in(platform::hostPath(systemPath));
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// A dump replaces its file whole: a write that fails before its rename leaves the previous
// dump as it was, and a folder that is not there gets nothing.
TEST(CsvDump, ADumpReplacesItsFileWhole) {
    namespace fs = std::filesystem;
    testsupport::TempRoot root;
    fs::create_directories(platform::hostPath("/mnt/nv_data/tri_cal_inputs"));
    const std::string dump = "/mnt/nv_data/tri_cal_inputs/oscTriCal_v0_o1_x005.csv";
    std::ofstream(platform::hostPath(dump)) << "the previous dump\n";
    const std::vector<float> values = {1.5f, -2.0f, 0.000125f, 123456789.0f};

    // The scripted status fails one rename only; the identical write that follows goes through.
    platform::commands().scriptStatus(platform::CommandKind::Rename, 1);
    calibration::writeCsv(dump.c_str(), values);
    EXPECT_EQ(readHostFile(dump), "the previous dump\n");

    calibration::writeCsv(dump.c_str(), values);
    // Values carry six significant digits, so 123456789 is rounded and cannot be read back
    // exactly.
    EXPECT_EQ(readHostFile(dump), "1.5, -2, 0.000125, 1.23457e+08\n");
    calibration::writeCsv("/mnt/nv_data/vcf_lut_dbg/vcf_lut0_vcf0.csv", values);
    EXPECT_FALSE(fs::exists(platform::hostPath("/mnt/nv_data/vcf_lut_dbg")));
    EXPECT_TRUE(platform::findTemporaries("/mnt/nv_data").empty());
    // There is no fixture here to clear the command record, so the test does it before leaving.
    platform::commands().reset();
}

}  // namespace
