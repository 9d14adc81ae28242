#include "calibration/TuningFile.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <memory>

#include "platform/Commands.h"
#include "platform/DataRoot.h"
#include "tests/support/TempRoot.h"

namespace {

std::unique_ptr<TuningData> sample() {
    auto d = std::make_unique<TuningData>();
    buildDefaultTuningTable(*d);
    d->points[7][2][103].dacValue = 0.5f;
    d->points[0][0][0].measuredHz = 32.75f;
    d->quickTuneCount = 2;
    d->referenceIndex = 1;
    d->quickTunePoints[1][24] = 123.5f;
    return d;
}

TEST(TuningFile, TextStartsAsGivenAndReadsBackEqual) {
    testsupport::TempRoot root;
    std::filesystem::create_directories(platform::hostPath("/mnt/nv_data"));
    const auto saved = sample();
    const std::string text = calibration::formatTuningData(*saved);
    EXPECT_EQ(text.rfind("3 104 32.7032 34.6478 ", 0), 0u) << text.substr(0, 40);
    EXPECT_EQ(text.back(), ' ');
    EXPECT_EQ(text.find('\n'), std::string::npos);
    ASSERT_TRUE(calibration::writeTuningFile(*saved));
    auto read = std::make_unique<TuningData>();
    ASSERT_TRUE(calibration::readTuningFile(*read));
    EXPECT_EQ(calibration::formatTuningData(*read), text);
    EXPECT_EQ(read->version, 3);
    EXPECT_EQ(read->points[7][2][103].dacValue, 0.5f);
    EXPECT_EQ(read->quickTunePoints[1][24], 123.5f);
}

TEST(TuningFile, BadTextLeavesTheTableUntouched) {
    const auto good = calibration::formatTuningData(*sample());
    std::string hugeCount = good;
    hugeCount.replace(hugeCount.rfind(" 2 1 "), 5, " 100000 1 ");
    std::string badRef = good;
    badRef.replace(badRef.rfind(" 2 1 "), 5, " 2 5 ");
    std::string negative = good;
    negative.replace(negative.rfind(" 2 1 "), 5, " -3 0 ");
    std::string wrongPoints = good;
    wrongPoints.replace(2, 4, "9999 ");
    for (const std::string& text :
         {std::string(), good.substr(0, good.size() / 2), good.substr(0, good.size() - 8),
          hugeCount, badRef, negative, wrongPoints, std::string("3 104 abc"),
          std::string("\xff\x00", 2)}) {
        auto d = std::make_unique<TuningData>();
        d->version = 77;
        EXPECT_FALSE(calibration::parseTuningData(text, *d)) << text.substr(0, 30);
        EXPECT_EQ(d->version, 77);
        EXPECT_EQ(d->quickTuneCount, 0);
    }
}

// A version above 100 stops the read: only the version is taken, whatever follows it.
TEST(TuningFile, AVersionAbove100IsStoredAndNothingElseRead) {
    const auto good = calibration::formatTuningData(*sample());
    const std::string later = "101" + good.substr(1);
    for (const auto& [text, version] : {std::pair{later, 101},
                                        {std::string("2000000 x"), 2000000},
                                        {"100" + good.substr(1), 100}}) {
        SCOPED_TRACE(version);
        auto d = std::make_unique<TuningData>();
        d->points[0][0][0].dacValue = 0.25f;
        const bool read = calibration::parseTuningData(text, *d);
        EXPECT_EQ(read, version == 100);
        EXPECT_EQ(d->version, version);
        EXPECT_EQ(d->points[0][0][0].dacValue, read ? 0.0f : 0.25f);
        EXPECT_EQ(d->quickTuneCount, read ? 2 : 0);
    }
}

TEST(TuningFile, MissingFileAndFailedRenameAreReported) {
    testsupport::TempRoot root;
    std::filesystem::create_directories(platform::hostPath("/mnt/nv_data"));
    auto d = std::make_unique<TuningData>();
    EXPECT_FALSE(calibration::readTuningFile(*d));
    std::ofstream(platform::hostPath(calibration::TUNING_FILE_PATH)) << "old";
    platform::commands().reset();
    platform::commands().scriptStatus(platform::CommandKind::Rename, 1);
    EXPECT_FALSE(calibration::writeTuningFile(*sample()));
    std::ifstream in(platform::hostPath(calibration::TUNING_FILE_PATH));
    std::string old;
    in >> old;
    EXPECT_EQ(old, "old");
}

}  // namespace
