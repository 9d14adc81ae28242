// The program as a child process on a root that already holds a well-filled library: it loads
// every patch and sequence, runs, logs its run and ends cleanly on a signal.
#include <gtest/gtest.h>

#include <csignal>
#include <regex>
#include <string>

#include "tests/support/ChildProcess.h"
#include "tests/support/FullLibrary.h"
#include "tests/support/ProcessThreads.h"
#include "tests/support/Sanitizers.h"
#include "tests/support/TempRoot.h"

namespace {

using namespace std::chrono_literals;

TEST(PreparedRoot, TheProgramLoadsTheWholeLibraryRunsAndLogsItsRun) {
    // The whole library in the plain build; two banks where a sanitizer slows the loaders.
    const int banks = testsupport::scaledCount(16, 2);
    testsupport::TempRoot root(testsupport::TempRoot::memoryParent());
    testsupport::writeFullLibrary(banks);
    testsupport::ChildProcess child(PYLON_ENGINE_PATH, {}, {"PYLON_ROOT=" + root.path()});
    ASSERT_TRUE(child.waitForOutput("reached pause()\n", 60s)) << child.err();
    // Every slot is filled, from its file or from the initial patch and an empty sequence.
    const std::string files = std::to_string(banks * 16);
    const std::string others = std::to_string(256 - banks * 16);
    EXPECT_NE(
        child.err().find("pylon-engine: libraries loaded: 256 patches (" + files + " from files, " +
                         others + " from the initial patch), 256 sequences (" + files +
                         " from files, " + others + " from the defaults)\n"),
        std::string::npos)
        << child.err();
    // Some hundreds of periods run, so the run log has a rate to give.
    ASSERT_TRUE(testsupport::waitForThreadRuns(child.pid(), "soundengine-dsp", 300, 60s));
    child.sendSignal(SIGTERM);
    ASSERT_EQ(child.wait(), 0) << child.err();
    // The run log: the board's periods ran at about a thousand a second.
    const std::regex log(
        R"(pylon-engine: ran ([0-9.]+) s, ([0-9]+) periods \(([0-9]+) per second\), 0 notes played\n)");
    std::smatch m;
    ASSERT_TRUE(std::regex_search(child.err(), m, log)) << child.err();
    EXPECT_GT(std::stoul(m[2]), 0u);
    EXPECT_LE(std::stoul(m[3]), 1100u) << "the board paces one period a millisecond";
}

}  // namespace
