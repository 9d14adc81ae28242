// Runs the built pylon-engine program and checks its command line, output and exit status.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "app/EntryPoint.h"
#include "tests/support/ChildProcess.h"
#include "tests/support/TempRoot.h"

namespace {

using namespace std::chrono_literals;
using testsupport::ChildProcess;

const std::string USAGE = std::string(app::USAGE_TEXT) + "\n";

class EntryPointTest : public ::testing::Test {
  protected:
    std::vector<std::string> env() const { return {"PYLON_ROOT=" + root_.path()}; }
    testsupport::TempRoot root_;
};

TEST_F(EntryPointTest, RejectedArgumentsPrintUsageAndExitOne) {
    const std::vector<std::vector<std::string>> cases = {
        {"--man-cal"}, {"--tuning-data-path=/tmp/x"}, {"-h"},
        {""},          {"--use-timer-irq", "x"},      {"--use-timer-ir"},
    };
    for (const auto& args : cases) {
        ChildProcess child(PYLON_ENGINE_PATH, args, env());
        EXPECT_EQ(child.wait(), 1) << args.back();
        EXPECT_EQ(child.err(), USAGE) << args.back();
        EXPECT_EQ(child.out(), "") << args.back();
    }
}

struct SignalCase {
    std::vector<std::string> args;
    int signal;
    const char* line;
};

TEST_F(EntryPointTest, SignalEndsTheWaitWithStatusZero) {
    const std::vector<SignalCase> cases = {
        {{}, SIGTERM, "received SIGTERM\n"},
        {{}, SIGINT, "received SIGINT\n"},
        {{"--use-timer-irq=1", "--use-timer-irq"}, SIGTERM, "received SIGTERM\n"},
        {{"--use-timer-irq"}, SIGINT, "received SIGINT\n"},
    };
    for (const auto& c : cases) {
        ChildProcess child(PYLON_ENGINE_PATH, c.args, env());
        ASSERT_TRUE(child.waitForOutput("reached pause()\n", 20s)) << child.err();
        child.sendSignal(c.signal);
        EXPECT_EQ(child.wait(), 0);
        EXPECT_EQ(child.out(),
                  std::string("reached pause()\n") + c.line + "pylon-engine exiting\n");
    }
}

// A root that others can write to (or one planted by another user) is refused at start,
// before any file, port or log is opened in it.
TEST_F(EntryPointTest, StartRefusesARootOthersCanWrite) {
    ASSERT_EQ(chmod(root_.path().c_str(), 0777), 0);
    ChildProcess child(PYLON_ENGINE_PATH, {}, env());
    EXPECT_EQ(child.wait(), 1);
    EXPECT_EQ(child.out(), "");
    EXPECT_NE(child.err().find("data root refused: " + root_.path()), std::string::npos)
        << child.err();
    chmod(root_.path().c_str(), 0700);
}

// The folders and links on the way to the root are checked too: a root reached through a link
// in a shared folder is refused, naming the link; one through a linked folder of our own runs.
TEST_F(EntryPointTest, StartRefusesARootReachedThroughALinkOthersCouldSwap) {
    namespace fs = std::filesystem;
    const std::string shared =
        fs::temp_directory_path().string() + "/pylon-root-link-" + std::to_string(getpid());
    const std::string own = root_.path() + "/home/root-link";
    fs::create_directories(root_.path() + "/home");
    fs::create_directories(root_.path() + "/real");
    fs::create_symlink(root_.path() + "/real", shared);
    fs::create_symlink(root_.path() + "/real", own);

    ChildProcess refused(PYLON_ENGINE_PATH, {}, {"PYLON_ROOT=" + shared + "/root"});
    EXPECT_EQ(refused.wait(), 1);
    EXPECT_EQ(refused.err().rfind("data root refused: " + shared + ": ", 0), 0u) << refused.err();
    EXPECT_FALSE(fs::exists(root_.path() + "/real/root")) << "nothing made there";

    ChildProcess runs(PYLON_ENGINE_PATH, {}, {"PYLON_ROOT=" + own + "/root"});
    EXPECT_TRUE(runs.waitForOutput("reached pause()\n", 60s)) << runs.err();
    runs.sendSignal(SIGTERM);
    EXPECT_EQ(runs.wait(), 0);
    fs::remove(shared);
}

// A second instance on the same data root ends with status 1 before it changes anything there:
// a temporary file of a save the first one has under way survives it, and no log of its own
// appears. The first runs on.
TEST_F(EntryPointTest, SecondInstanceOnTheSameRootEndsBeforeTouchingIt) {
    namespace fs = std::filesystem;
    ChildProcess first(PYLON_ENGINE_PATH, {}, env());
    ASSERT_TRUE(first.waitForOutput("reached pause()\n", 60s)) << first.err();
    const std::string saving = root_.path() + "/mnt/nv_data/.pylon-write-settings-1234";
    std::ofstream(saving) << "half a settings file";
    const auto logsBefore = std::distance(fs::directory_iterator(root_.path()), {});
    for (int round = 0; round < 3; ++round) {
        ChildProcess second(PYLON_ENGINE_PATH, {}, env());
        EXPECT_EQ(second.wait(), 1) << second.err();
        EXPECT_NE(second.err().find("data root in use: " + root_.path()), std::string::npos)
            << second.err();
        EXPECT_EQ(second.err().find("lookup tables built"), std::string::npos) << second.err();
        EXPECT_EQ(second.err().find("Sanitizer"), std::string::npos) << second.err();
        EXPECT_TRUE(fs::exists(saving)) << "the first instance's save in progress was removed";
    }
    EXPECT_EQ(std::distance(fs::directory_iterator(root_.path()), {}), logsBefore);
    first.sendSignal(SIGTERM);
    EXPECT_EQ(first.wait(), 0) << first.err();
    // Once the first has ended, the next start takes the root as usual.
    ChildProcess next(PYLON_ENGINE_PATH, {}, env());
    EXPECT_TRUE(next.waitForOutput("reached pause()\n", 60s)) << next.err();
    next.sendSignal(SIGTERM);
    EXPECT_EQ(next.wait(), 0) << next.err();
}

// The flags ioctls of <linux/fs.h>, whose BLOCK_SIZE macro breaks the project's headers.
constexpr unsigned long FS_IOC_GETFLAGS = _IOR('f', 1, long);
constexpr unsigned long FS_IOC_SETFLAGS = _IOW('f', 2, long);
constexpr int FS_IMMUTABLE_FL = 0x10;

// Marks a folder immutable while it lives: no name can be made in it, by root neither.
class Immutable {
  public:
    explicit Immutable(const std::string& folder)
        : fd_(open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC)) {
        int flags = 0;
        if (fd_ < 0 || ioctl(fd_, FS_IOC_GETFLAGS, &flags) != 0) return;
        flags |= FS_IMMUTABLE_FL;
        set_ = ioctl(fd_, FS_IOC_SETFLAGS, &flags) == 0;
    }
    ~Immutable() {
        int flags = 0;
        if (set_ && ioctl(fd_, FS_IOC_GETFLAGS, &flags) == 0) {
            flags &= ~FS_IMMUTABLE_FL;
            ioctl(fd_, FS_IOC_SETFLAGS, &flags);
        }
        if (fd_ >= 0) close(fd_);
    }
    Immutable(const Immutable&) = delete;
    Immutable& operator=(const Immutable&) = delete;
    bool set() const { return set_; }

  private:
    int fd_;
    bool set_ = false;
};

// A root, or its "dev" folder, that takes no files is refused at once, naming the folder,
// before the power-up: it used to fail only after it, with "bind: ..." and no folder named.
// (Tests run as root, which permission bits do not stop: the folder is made immutable.)
TEST_F(EntryPointTest, ARootThatCannotBeWrittenIsRefusedBeforeThePowerUp) {
    ASSERT_EQ(mkdir((root_.path() + "/dev").c_str(), 0700), 0);
    for (const std::string& folder : {root_.path(), root_.path() + "/dev"}) {
        const Immutable immutable(folder);
        if (!immutable.set()) GTEST_SKIP() << "this file system keeps no immutable folders";
        ChildProcess child(PYLON_ENGINE_PATH, {}, env());
        EXPECT_EQ(child.wait(), 1);
        EXPECT_EQ(child.out(), "");
        EXPECT_EQ(child.err(), "data root refused: " + folder + ": cannot be written (" +
                                   std::strerror(EPERM) + ")\n");
    }
}

TEST(CommandLine, FlagIsSetOnlyWhenArgumentsAreGiven) {
    char prog[] = "pylon-engine";
    char a[] = "--use-timer-irq";
    char b[] = "--use-timer-irqANYTHING";
    char bad[] = "--use";
    bool flag = true;
    char* none[] = {prog, nullptr};
    EXPECT_TRUE(app::parseCommandLine(1, none, flag));
    EXPECT_FALSE(flag);
    char* two[] = {prog, a, b, nullptr};
    EXPECT_TRUE(app::parseCommandLine(3, two, flag));
    EXPECT_TRUE(flag);
    char* mixed[] = {prog, a, bad, nullptr};
    EXPECT_FALSE(app::parseCommandLine(3, mixed, flag));
}

}  // namespace
