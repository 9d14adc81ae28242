// The calibration configuration file: rebuilt from defaults, repaired key by key, and numbers
// that would break a step replaced by their defaults.
#include "calibration/AutoCalConfig.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "platform/DataRoot.h"
#include "tests/support/TempRoot.h"

namespace {

using calibration::AutoCalConfig;
using calibration::loadAutoCalConfig;

// Gives the configuration tests a file they can plant, load and read back as text. A test either
// leaves the file absent or plants one with write(), then calls loadAutoCalConfig(), which returns
// the settings in use and may also rewrite the file. That is why the returned struct and the text
// from read() are checked separately: a value can be replaced for the run while the file still
// holds the old one.
class AutoCalConfigFile : public ::testing::Test {
  protected:
    // An ofstream creates a file but not its parent directories, so without this step write()
    // would fail silently and the load would see no file.
    void SetUp() override {
        std::filesystem::create_directories(platform::hostPath("/mnt/nv_data"));
    }
    // Opening truncates what an earlier case left, and the temporary stream closes at the end of
    // the statement, so the text is complete on disk before the next load.
    void write(const std::string& text) { std::ofstream(path()) << text; }
    // A file that cannot be opened yields an empty string rather than an error, so a missing file
    // shows up as a failed text search in the caller.
    std::string read() {
        std::ifstream in(path());
        std::stringstream s;
        s << in.rdbuf();
        return s.str();
    }
    static std::string path() { return platform::hostPath(calibration::AUTOCAL_CONFIG_PATH); }

    // As a member it is constructed before SetUp() runs, and googletest builds a new fixture for
    // each test, so no test inherits another's root object.
    testsupport::TempRoot root_;
};

TEST_F(AutoCalConfigFile, MissingFileIsWrittenWithEveryKeyInOrderAndItsDefault) {
    const AutoCalConfig c = loadAutoCalConfig();
    for (bool on : c.voiceEnable) EXPECT_TRUE(on);
    // Steps 8, 10 and 15 are off by default; the other thirteen of the sixteen are on.
    for (int k = 0; k < 16; ++k) EXPECT_EQ(c.stepFlags[k], k != 8 && k != 10 && k != 15) << k;
    EXPECT_FLOAT_EQ(c.pitchTrackerThreshold, 0.4f);
    EXPECT_EQ(c.sweepPoints, 100);
    EXPECT_EQ(c.highPassSleepNs, 150000000);
    EXPECT_FALSE(c.saveAllTriCalInput || c.testHighPitchTracker);
    const std::string text = read();
    std::size_t at = 0;
    for (const char* key : {"Version = 2",
                            "VoicesToCalibrate = [ 0, 1, 2, 3, 4, 5, 6, 7 ]",
                            "ModOscPwmCal = true",
                            "Osc1TriCal",
                            "Osc2TriCal",
                            "ModOscTriCal",
                            "ModSineCal",
                            "Vcf1HpCal",
                            "Vcf1RangeCal",
                            "Vcf2RangeCal",
                            "Vcf1Tuning",
                            "Vcf2Tuning",
                            "VcfPitchTrackerThreshold = 0.4",
                            "VcfSweepPoints = 100",
                            "VcfTuneToleranceCents = 1.0",
                            "VcfTuneMaxTriesPerFrequency = 10",
                            "HighPassSleepTimeNanoSeconds = 150000000",
                            "NoiseLvlCal = true",
                            "SaveAllTriCalInput = false",
                            "SaveBestTriCalInput",
                            "SaveInterpolatedVcfLut",
                            "SaveVcfPitchInput",
                            "TestLowPitchTracker",
                            "TestHighPitchTracker = false",
                            "PulseOsc1PulseWidth = true",
                            "PulseOsc2PulseWidth = true"}) {
        // Each search starts where the previous key was found, so a key that is present but
        // written too early is reported as missing. This is what checks the order.
        const std::size_t found = text.find(key, at);
        ASSERT_NE(found, std::string::npos) << key << "\n" << text;
        at = found;
    }
}

TEST_F(AutoCalConfigFile, FilesAreRepairedOrRebuiltAsTheirVersionSays) {
    struct Case {
        const char* text;
        // Indexed by voice number: [2, 5] sets elements 2 and 5, and an empty initialiser means
        // all eight are false.
        std::array<bool, 8> voices;
        bool osc1Tri;
        const char* kept;  // text the written file still holds, or null
        const char* gone;  // text it no longer holds, or null
    };
    const std::array<bool, 8> all{true, true, true, true, true, true, true, true};
    const Case cases[] = {
        // Version 1: emptied and rebuilt, its settings lost.
        {"Version = 1;\nVoicesToCalibrate = [2];\nOsc1TriCal = false;\n", all, true, nullptr,
         "[ 2 ]"},
        // Version 2: voices 2 and 5 only, its own keys kept, the missing ones added.
        {"Version = 2;\nVoicesToCalibrate = [2, 5];\nOsc1TriCal = false;\n",
         {false, false, true, false, false, true, false, false},
         false,
         "Osc1TriCal = false",
         nullptr},
        // No voice in 0..7: none enabled.
        {"Version = 2;\nVoicesToCalibrate = [9, -1];\n", {}, true, nullptr, nullptr},
        // Wrong type: left in the file, the step off for this run.
        {"Version = 2;\nOsc1TriCal = 1;\n", all, false, "Osc1TriCal = 1;", nullptr},
        // Not a configuration file at all: rebuilt.
        {"{{{ not libconfig", all, true, "Version = 2", nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        // The load may have rewritten the file, so each case plants its own text again instead of
        // building on the last result.
        write(c.text);
        const AutoCalConfig config = loadAutoCalConfig();
        EXPECT_EQ(config.voiceEnable, c.voices);
        EXPECT_EQ(config.stepFlags[calibration::CAL_OSC1_TRI], c.osc1Tri);
        // No case text mentions this step, so it must come out at its default, on, even beside a
        // key of the wrong type.
        EXPECT_TRUE(config.stepFlags[calibration::CAL_VCF2_TUNING]);
        const std::string text = read();
        if (c.kept) {
            EXPECT_NE(text.find(c.kept), std::string::npos) << text;
        }
        if (c.gone) {
            EXPECT_EQ(text.find(c.gone), std::string::npos) << text;
        }
        // No case text contains this key either, so finding it shows that the load added the
        // missing keys to the file.
        EXPECT_NE(text.find("PulseOsc2PulseWidth = true"), std::string::npos);
    }
}

// Every case checks all three numbers, so a key the text leaves out must give its default too. The
// refused values are paired with accepted ones: a threshold of 7.0 becomes 0.4 but 1 is kept as
// 1.0, and a sleep of -1 or 1000000000 becomes 150000000 but 5 is kept.
TEST_F(AutoCalConfigFile, NumbersThatWouldBreakAStepFallBackToDefaults) {
    struct Case {
        const char* text;
        std::int32_t sweepPoints;
        std::int32_t settleNs;
        float threshold;
    };
    const Case cases[] = {
        {"Version = 2;\nVcfSweepPoints = 0;\n", 100, 150000000, 0.4f},
        {"Version = 2;\nVcfSweepPoints = -5;\nHighPassSleepTimeNanoSeconds = 1000000000;\n", 100,
         150000000, 0.4f},
        {"Version = 2;\nHighPassSleepTimeNanoSeconds = -1;\nVcfPitchTrackerThreshold = 7.0;\n", 100,
         150000000, 0.4f},
        {"Version = 2;\nVcfSweepPoints = 12;\nHighPassSleepTimeNanoSeconds = 5;\n"
         "VcfPitchTrackerThreshold = 0.25;\n",
         12, 5, 0.25f},
        // A whole number where a float is kept reads as that float.
        {"Version = 2;\nVcfPitchTrackerThreshold = 1;\n", 100, 150000000, 1.0f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        write(c.text);
        const AutoCalConfig config = loadAutoCalConfig();
        EXPECT_EQ(config.sweepPoints, c.sweepPoints);
        EXPECT_EQ(config.highPassSleepNs, c.settleNs);
        EXPECT_FLOAT_EQ(config.pitchTrackerThreshold, c.threshold);
    }
}

}  // namespace
