/*
 * Checks the text form of the tuning table: formatting, parsing, and the file written to and read
 * from its fixed path. One sample table goes through the round trip and also supplies the good
 * text that other tests damage at chosen places. The parsing tests work on strings alone, while
 * those that touch the disk first need a TempRoot and the /mnt/nv_data directory beneath it. Whole
 * tables are compared through their formatted text, and markers set before a parse show whether it
 * wrote to the table.
 */
#include "calibration/TuningFile.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <memory>

#include "platform/Commands.h"
#include "platform/DataRoot.h"
#include "tests/support/TempRoot.h"

namespace {

// A default table with changes at its edges: the first point, the last note of the last
// oscillator, and entry 24 of the second quick-tune point, which is the last number in the text.
// The reference index 1 is the highest that a count of 2 allows.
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
    // 0.5 and 123.5 are exact both in binary and in short decimal, so they can be compared for
    // equality after the trip through text.
    EXPECT_EQ(read->points[7][2][103].dacValue, 0.5f);
    EXPECT_EQ(read->quickTunePoints[1][24], 123.5f);
}

// A text that is not one whole table is refused whole, with the reason; the table is left.
TEST(TuningFile, BadTextLeavesTheTableUntouchedAndSaysWhy) {
    const auto good = calibration::formatTuningData(*sample());
    // Works on a fresh copy of the good text each time, so the cases do not build on one another.
    const auto replaced = [&](std::size_t at, std::size_t length, const char* with) {
        std::string text = good;
        return text.replace(at, length, with);
    };
    // The position of the blank before the two counts, searched from the end because they follow
    // the table. The five characters from here are the blank, 2, blank, 1, blank.
    const std::size_t counts = good.rfind(" 2 1 ");
    // 1 version, 2 x (1 + 104) targets, 24 x (1 + 4 x 104) points.
    constexpr int TABLE_VALUES = 1 + 2 * 105 + 24 * 417;
    // TABLE_VALUES is 1 + 210 + 10008 = 10219. A quick-tune point holds 25 values, so the sample
    // has 10219 + 2 + 50 = 10271. Cutting the last six characters, the 123.5 and its blank, leaves
    // 10270. Values in the messages count from 1 and bytes from 0, so a NUL right after the good
    // text is at byte good.size(). That string is built with its length of 5, as a plain literal
    // would end at the NUL.
    const struct {
        const char* name;
        std::string text;
        std::string why;
    } cases[] = {
        {"empty", "", "empty"},
        {"blank", " \n ", "empty"},
        {"no quick-tune counts", good.substr(0, counts + 1),
         "ends after " + std::to_string(TABLE_VALUES) + " values"},
        {"the last value cut", good.substr(0, good.size() - 6),
         "ends after " + std::to_string(TABLE_VALUES + 2 + 49) + " values"},
        {"huge quick-tune count", replaced(counts, 5, " 100000 1 "),
         "a quick-tune point count of 100000"},
        {"reference past the points", replaced(counts, 5, " 2 5 "), "a reference index of 5"},
        {"negative count", replaced(counts, 5, " -3 0 "), "a quick-tune point count of -3"},
        {"wrong point count", replaced(2, 4, "9999 "), "value 2 is a count of 9999, not 104"},
        {"not a number", "3 104 abc", "value 3 is not a number"},
        {"text after the table", good + "12 more", "text after the table"},
        {"a NUL and text after the table", good + std::string("\0more", 5),
         "holds a NUL byte at byte " + std::to_string(good.size())},
        {"all zeros", std::string(4096, '\0'), "holds a NUL byte at byte 0"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto d = std::make_unique<TuningData>();
        // A marker that none of the texts contains: if it is still there after the parse, not even
        // the version was stored.
        d->version = 77;
        std::string why;
        EXPECT_FALSE(calibration::parseTuningData(c.text, *d, &why));
        EXPECT_EQ(why, c.why);
        EXPECT_EQ(d->version, 77);
        EXPECT_EQ(d->quickTuneCount, 0);
    }
    auto d = std::make_unique<TuningData>();
    EXPECT_TRUE(calibration::parseTuningData(good + "  ", *d)) << "blanks after the table";
}

// A version above 100 stops the read: only the version is taken, whatever follows it.
TEST(TuningFile, AVersionAbove100IsStoredAndNothingElseRead) {
    const auto good = calibration::formatTuningData(*sample());
    const std::string later = "101" + good.substr(1);
    // 100 is the highest version still read in full. In the second text the x is no number, yet it
    // raises no matter because reading has stopped before it.
    for (const auto& [text, version] : {std::pair{later, 101},
                                        {std::string("2000000 x"), 2000000},
                                        {"100" + good.substr(1), 100}}) {
        SCOPED_TRACE(version);
        auto d = std::make_unique<TuningData>();
        // Another marker: a full read replaces it with the sample's 0, a stopped read leaves 0.25.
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
    testing::internal::CaptureStderr();
    EXPECT_FALSE(calibration::readTuningFile(*d));
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "") << "no file logs nothing";
    // Serves twice: it must survive the failed write, and as it is no number it is then refused as
    // a table.
    std::ofstream(platform::hostPath(calibration::TUNING_FILE_PATH)) << "old";
    platform::commands().reset();
    // A non-zero status makes the rename fail, so the new text must never take the place of the
    // old file.
    platform::commands().scriptStatus(platform::CommandKind::Rename, 1);
    EXPECT_FALSE(calibration::writeTuningFile(*sample()));
    std::ifstream in(platform::hostPath(calibration::TUNING_FILE_PATH));
    std::string old;
    in >> old;
    EXPECT_EQ(old, "old");
    // That file is there and no table: its one line names it.
    testing::internal::CaptureStderr();
    EXPECT_FALSE(calibration::readTuningFile(*d));
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "refused /mnt/nv_data/tuning.dat: value 1 is not a number\n");
}

}  // namespace
