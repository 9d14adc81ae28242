/*
 * Exercises the command runner that does the work of cp, rm, md5sum, mount and flashrom on system
 * paths. Each path is resolved under a temporary data root, so the tests create files there, run a
 * command and look at the result on disk. Results can be scripted per command, and each call lands
 * in a log that the later tests read back. The runner is shared by the whole process, so the
 * fixture resets it around every test.
 */
#include "platform/Commands.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include <unistd.h>

#include "tests/support/TempRoot.h"

namespace fs = std::filesystem;

namespace {

using platform::CommandKind;

class CommandsTest : public ::testing::Test {
  protected:
    // Clears what an earlier test scripted or logged; TearDown does the same for whatever runs
    // next.
    void SetUp() override { platform::commands().reset(); }
    void TearDown() override { platform::commands().reset(); }

    // Joins the root and the system path directly instead of asking the platform code, so the
    // tests do not depend on the path resolution they check.
    void write(const std::string& systemPath, const std::string& text) {
        const fs::path p = root_.path() + systemPath;
        fs::create_directories(p.parent_path());
        std::ofstream(p) << text;
    }
    bool exists(const std::string& systemPath) { return fs::exists(root_.path() + systemPath); }

    testsupport::TempRoot root_;
};

TEST_F(CommandsTest, Md5OfKnownContentAndMissingFile) {
    write("/mnt/sd/firmware/image.bin", "abc");
    EXPECT_EQ(platform::commands().md5sum("/mnt/sd/firmware/image.bin"),
              "900150983cd24fb0d6963f7d28e17f72");
    // An empty file still has a digest, which tells it apart from a missing one.
    write("/mnt/sd/empty", "");
    EXPECT_EQ(platform::commands().md5sum("/mnt/sd/empty"), "d41d8cd98f00b204e9800998ecf8427e");
    EXPECT_EQ(platform::commands().md5sum("/mnt/sd/none"), "");
    // A scripted digest replaces the real one, even for a file that exists.
    platform::commands().scriptDigest("0123");
    EXPECT_EQ(platform::commands().md5sum("/mnt/sd/empty"), "0123");
}

TEST_F(CommandsTest, RecursiveCopyAndRemoveOfBankFolders) {
    write("/mnt/sd/library/01 Bank/a.jvp", "A");
    write("/mnt/sd/library/01 Bank/sub/b.jvp", "B");
    auto& c = platform::commands();
    // cp -r onto a missing target copies as the target; onto a folder, into it.
    EXPECT_EQ(c.copyRecursive("/mnt/sd/library/01 Bank", "/mnt/sd/library/02 Bank"), 0);
    EXPECT_TRUE(exists("/mnt/sd/library/02 Bank/sub/b.jvp"));
    EXPECT_EQ(c.copyRecursive("/mnt/sd/library/01 Bank", "/mnt/sd/library/02 Bank"), 0);
    EXPECT_TRUE(exists("/mnt/sd/library/02 Bank/01 Bank/a.jvp"));
    EXPECT_EQ(c.copyRecursive("/mnt/sd/library/none", "/mnt/sd/library/03"), 1);

    EXPECT_EQ(c.removeRecursive("/mnt/sd/library/02 Bank"), 0);
    EXPECT_FALSE(exists("/mnt/sd/library/02 Bank"));
    EXPECT_EQ(c.removeRecursive("/mnt/sd/library/02 Bank"), 1);  // nothing there
    // Both this and "/mnt/.." come down to the root itself, which must never be removed.
    EXPECT_EQ(c.removeRecursive("/"), 1);
    EXPECT_EQ(c.removeRecursive("/mnt/.."), 1);
    EXPECT_TRUE(exists("/mnt/sd/library/01 Bank/a.jvp"));

    // A folder beside the data root stays, however far the name climbs.
    const fs::path outside = fs::path(root_.path()).parent_path() /
                             (fs::path(root_.path()).filename().string() + "-beside");
    fs::create_directories(outside / "keep");
    // The folder is three levels deep and the name climbs four, so taken literally it would reach
    // the folder beside the root. The climb stops at the root instead: the removal finds nothing
    // there and returns 1, while the copy succeeds at a place inside the root.
    const std::string climb = "/mnt/sd/library/../../../../" + outside.filename().string();
    EXPECT_EQ(c.removeRecursive(climb), 1);
    EXPECT_TRUE(fs::exists(outside / "keep"));
    EXPECT_EQ(c.copyRecursive("/mnt/sd/library/01 Bank", climb), 0);
    EXPECT_FALSE(fs::exists(outside / "a.jvp"));
    fs::remove_all(outside);

    write("/mnt/nv_data/cal.dat", "cal");
    fs::create_directories(root_.path() + "/media/usb0/vask-logs-0");
    EXPECT_EQ(c.copy("/mnt/nv_data/cal.dat", "/media/usb0/vask-logs-0/cal.dat"), 0);
    EXPECT_TRUE(exists("/media/usb0/vask-logs-0/cal.dat"));
    EXPECT_EQ(c.copy("/mnt/nv_data/autocal.log", "/media/usb0/vask-logs-0/autocal.log"), 1);
}

// Names full of shell syntax are only ever names: no command reaches a shell.
TEST_F(CommandsTest, ShellSyntaxInNamesIsInert) {
    // One folder name holding a command separator, both forms of substitution, quotes, a pipe and
    // an ampersand.
    const std::string odd = "/mnt/sd/library/x; touch pwned $(touch pwned2) `touch pwned3` '\"|&";
    write(odd + "/p.jvp", "P");
    auto& c = platform::commands();
    EXPECT_EQ(c.copyRecursive(odd, "/mnt/sd/library/copy"), 0);
    EXPECT_TRUE(exists("/mnt/sd/library/copy/p.jvp"));
    EXPECT_EQ(c.removeRecursive(odd), 0);
    EXPECT_FALSE(exists(odd));
    EXPECT_EQ(c.md5sum("/mnt/sd/x; touch pwned4"), "");
    // A command that did run would leave its file in the working directory or in the library
    // folder, so both are searched.
    for (const char* stray : {"pwned", "pwned2", "pwned3", "pwned4"}) {
        EXPECT_FALSE(fs::exists(stray));
        EXPECT_FALSE(exists(std::string("/mnt/sd/library/") + stray));
    }
    const auto log = c.log();
    // The copy, the removal and the failed digest are each logged. The odd name must show up as a
    // single argument, not split at its spaces.
    ASSERT_EQ(log.size(), 3u);
    EXPECT_EQ(log[0].args, (std::vector<std::string>{"cp", "-r", odd, "/mnt/sd/library/copy"}));
}

TEST_F(CommandsTest, RemountsSyncMountCheckAndFlashrom) {
    auto& c = platform::commands();
    const std::string rw = "remount,sync,noatime,nodiratime,noexec,nodev,errors=continue";
    EXPECT_EQ(c.remount(rw, "/dev/mmcblk0p1", "/mnt/sd"), 0);
    EXPECT_EQ(c.sync(), 0);
    EXPECT_EQ(c.mountCheck("/media/usb0"), 1);  // no mount table: no stick
    write("/proc/mounts", "/dev/sda1 /media/usb0 vfat rw 0 0\n");
    EXPECT_EQ(c.mountCheck("/media/usb0"), 0);
    EXPECT_EQ(
        c.flashrom("/usr/share/orvo/firmware/v9-panel-padded.bin", "linux_spi:dev=/dev/spidev1.1"),
        1);
    // A scripted status applies to a kind of command, so the same flashrom and remount calls now
    // return 0 and 32 where they returned 1 and 0.
    c.scriptStatus(CommandKind::Flashrom, 0);
    c.scriptStatus(CommandKind::Mount, 32);
    EXPECT_EQ(c.flashrom("x", "y"), 0);
    EXPECT_EQ(c.remount(rw, "/dev/mmcblk0p1", "/mnt/sd"), 32);

    const auto log = c.log();
    // Two remounts, one sync, two mount checks and two flashrom calls make seven; entry 4 is the
    // first flashrom, logged with the status it returned before scripting.
    ASSERT_EQ(log.size(), 7u);
    EXPECT_EQ(log[0].kind, CommandKind::Mount);
    EXPECT_EQ(log[0].args,
              (std::vector<std::string>{"mount", "-o", rw, "/dev/mmcblk0p1", "/mnt/sd"}));
    EXPECT_EQ(log[4].args[0], "flashrom");
    EXPECT_EQ(log[4].status, 1);
}

}  // namespace

namespace {

// A card folder that is a link to somewhere else: removals and copies stay inside the root.
TEST_F(CommandsTest, LinksInTheRootNeverLeadARemovalOrCopyOutside) {
    // The process id in the name keeps test runs going on at the same time apart.
    const fs::path outside = fs::temp_directory_path() / ("pylon-card-" + std::to_string(getpid()));
    fs::create_directories(outside / "library");
    std::ofstream(outside / "library" / "keep") << "x";
    std::ofstream(outside / "secret") << "s";
    fs::create_directories(root_.path() + "/mnt");
    fs::create_symlink(outside, root_.path() + "/mnt/sd");

    // The link's absolute target is read as a system path, so it lands under the root, where no
    // such folder exists. The removal therefore fails and the real folder is untouched.
    EXPECT_EQ(platform::commands().removeRecursive("/mnt/sd/library"), 1);
    EXPECT_TRUE(fs::exists(outside / "library" / "keep"));

    // A link inside a copied folder is not followed out of the root.
    write("/banks/a/patch", "p");
    fs::create_symlink(outside / "secret", root_.path() + "/banks/a/leak");
    EXPECT_EQ(platform::commands().copyRecursive("/banks/a", "/banks/b"), 0);
    EXPECT_TRUE(exists("/banks/b/patch"));
    // exists follows links, so this would catch a copied link to the secret as well as a copy of
    // its content.
    EXPECT_FALSE(fs::exists(root_.path() + "/banks/b/leak"));

    // Removing the link itself leaves what it points at.
    EXPECT_EQ(platform::commands().removeRecursive("/mnt/sd"), 0);
    EXPECT_TRUE(fs::exists(outside / "library" / "keep"));
    fs::remove_all(outside);
}

}  // namespace

namespace {

// A running instrument remounts and renames for months: the log keeps only the newest calls,
// in order.
TEST_F(CommandsTest, TheLogStaysBoundedAndKeepsTheNewestCalls) {
    auto& commands = platform::commands();
    constexpr int CALLS = 20000;
    // The number in the options marks each call, so the test can tell which ones survive.
    for (int i = 0; i < CALLS; ++i) commands.remount("remount,ro," + std::to_string(i), "d", "m");
    const auto log = commands.log();
    ASSERT_EQ(log.size(), platform::CommandRunner::LOG_LIMIT);
    // With the last LOG_LIMIT calls kept, the oldest survivor is number CALLS - LOG_LIMIT. Entry i
    // must then carry that number plus i, which proves both the order and that none is missing.
    const int first = CALLS - static_cast<int>(platform::CommandRunner::LOG_LIMIT);
    for (std::size_t i = 0; i < log.size(); ++i)
        ASSERT_EQ(log[i].args.at(2), "remount,ro," + std::to_string(first + static_cast<int>(i)));
}

}  // namespace
