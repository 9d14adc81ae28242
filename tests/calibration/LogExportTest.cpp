/*
 * Exports the calibration logs to a USB stick inside a temporary directory tree and checks where
 * the files land. A test first builds the state it needs from a mounts table, a stick folder and
 * source files, then calls exportLogs with status_. It judges the result by the returned status,
 * the files on the stick and the kinds of platform commands recorded. That record outlives a
 * single test, so the fixture clears it before and after, and the checks on it see only their own
 * test's calls.
 */
#include "calibration/LogExport.h"

#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <string>

#include "platform/Commands.h"
#include "platform/DataRoot.h"
#include "tests/support/TempRoot.h"

namespace {

namespace fs = std::filesystem;
using calibration::exportLogs;

const char* const SOURCES[] = {"autocal.log", "autocal-verbose.log", "autocal.cfg", "cal.dat",
                               "tuning.dat"};

// root_ is a member, so it exists before SetUp runs and is destroyed only after TearDown.
class LogExportTest : public ::testing::Test {
  protected:
    void SetUp() override { platform::commands().reset(); }
    void TearDown() override { platform::commands().reset(); }

    static void put(const std::string& systemPath, const std::string& text) {
        const fs::path host = platform::hostPath(systemPath);
        fs::create_directories(host.parent_path());
        std::ofstream(host) << text;
    }
    // A missing file reads as an empty string, just like an empty one, so compare against
    // non-empty text or use exists when the difference matters.
    static std::string get(const std::string& systemPath) {
        std::ifstream in(platform::hostPath(systemPath));
        return std::string(std::istreambuf_iterator<char>(in), {});
    }
    static bool exists(const std::string& systemPath) {
        return fs::exists(platform::hostPath(systemPath));
    }
    // A stick needs both halves: the mounts entry and the folder it names. Two tests below leave
    // out one half each.
    static void plugStick() {
        put("/proc/mounts", "/dev/sda1 /media/usb0 vfat rw 0 0\n");
        fs::create_directories(platform::hostPath("/media/usb0"));
    }
    // The text of a source is its own name, so a copy that mixed up two files would fail the
    // comparison.
    static void putSources() {
        for (const char* name : SOURCES) put(std::string("/mnt/nv_data/") + name, name);
    }

    testsupport::TempRoot root_;
    std::atomic<int> status_{0};
};

TEST_F(LogExportTest, EveryFileGoesIntoTheFirstFreeFolder) {
    plugStick();
    putSources();
    EXPECT_EQ(exportLogs(status_), calibration::EXPORT_DONE);
    EXPECT_EQ(status_.load(), calibration::EXPORT_DONE);
    for (const char* name : SOURCES) {
        EXPECT_EQ(get(std::string("/media/usb0/vask-logs-0/") + name), name);
    }
    // The next export onto the same stick goes beside it.
    EXPECT_EQ(exportLogs(status_), calibration::EXPORT_DONE);
    EXPECT_EQ(get("/media/usb0/vask-logs-1/cal.dat"), "cal.dat");
    const auto log = platform::commands().log();
    ASSERT_FALSE(log.empty());
    EXPECT_EQ(log.back().kind, platform::CommandKind::Sync);
}

TEST_F(LogExportTest, FoldersAlreadyThereAreSkipped) {
    plugStick();
    putSources();
    fs::create_directories(platform::hostPath("/media/usb0/vask-logs-0"));
    // A plain file occupies the name as much as a folder does, so numbers 0 and 1 are both taken
    // and the export lands in 2.
    put("/media/usb0/vask-logs-1", "a file by that name");
    EXPECT_EQ(exportLogs(status_), calibration::EXPORT_DONE);
    EXPECT_EQ(get("/media/usb0/vask-logs-2/tuning.dat"), "tuning.dat");
    EXPECT_TRUE(fs::is_empty(platform::hostPath("/media/usb0/vask-logs-0")));
}

TEST_F(LogExportTest, WithoutAStickNothingIsCreated) {
    putSources();
    // The mount point exists but no mounts table lists it, so the folder alone must not count as a
    // stick; files written there would stay on the device.
    fs::create_directories(platform::hostPath("/media/usb0"));
    EXPECT_EQ(exportLogs(status_), calibration::EXPORT_FAILED);
    EXPECT_EQ(status_.load(), calibration::EXPORT_FAILED);
    EXPECT_TRUE(fs::is_empty(platform::hostPath("/media/usb0")));
    // Nothing beyond the mount check may have been issued: no copy and no sync.
    for (const auto& call : platform::commands().log()) {
        EXPECT_EQ(call.kind, platform::CommandKind::MountCheck);
    }
}

TEST_F(LogExportTest, AMissingFileFailsTheExportAfterTheOthersAreCopied) {
    plugStick();
    putSources();
    fs::remove(platform::hostPath("/mnt/nv_data/tuning.dat"));
    EXPECT_EQ(exportLogs(status_), calibration::EXPORT_FAILED);
    EXPECT_FALSE(exists("/media/usb0/vask-logs-0/tuning.dat"));
    // One missing source must not cost the user the other four, even though the status reports
    // failure.
    for (const char* name : {"autocal.log", "autocal-verbose.log", "autocal.cfg", "cal.dat"}) {
        EXPECT_TRUE(exists(std::string("/media/usb0/vask-logs-0/") + name)) << name;
    }
}

TEST_F(LogExportTest, AFolderThatCannotBeMadeFailsTheExport) {
    // Mounted by the table, but no folder there to create the export folder in.
    put("/proc/mounts", "/dev/sda1 /media/usb0 vfat rw 0 0\n");
    putSources();
    EXPECT_EQ(exportLogs(status_), calibration::EXPORT_FAILED);
    for (const auto& call : platform::commands().log()) {
        EXPECT_NE(call.kind, platform::CommandKind::Copy);
    }
}

}  // namespace
