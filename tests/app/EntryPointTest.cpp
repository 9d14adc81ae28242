// Runs the built pylon-engine program and checks its command line, output and exit status.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <csignal>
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
