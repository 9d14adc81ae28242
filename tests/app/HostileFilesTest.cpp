// The program on a fresh data root that holds hostile files where it keeps its own: it starts
// promptly all the same, and says which files it refused and why.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>

#include "platform/Framebuffer.h"
#include "tests/support/ChildProcess.h"
#include "tests/support/TempRoot.h"

namespace {

using namespace std::chrono_literals;
using testsupport::ChildProcess;

// Far beyond any start-up: a reader that waits or parses for minutes misses it.
constexpr auto START_LIMIT = 90s;
constexpr const char* STARTED = "pylon-engine: every thread started\n";

class HostileFilesTest : public ::testing::Test {
  protected:
    std::string host(const std::string& systemPath) const { return root_.path() + systemPath; }
    void put(const std::string& systemPath, const std::string& text) const {
        std::filesystem::create_directories(std::filesystem::path(host(systemPath)).parent_path());
        std::ofstream(host(systemPath), std::ios::binary) << text;
    }
    // Starts the program, waits for every thread, stops it; its standard error.
    std::string runUntilStarted() const {
        ChildProcess child(PYLON_ENGINE_PATH, {}, {"PYLON_ROOT=" + root_.path()});
        EXPECT_TRUE(child.waitForError(STARTED, START_LIMIT)) << child.err();
        child.sendSignal(SIGTERM);
        EXPECT_EQ(child.wait(60s), 0) << child.err();
        return child.err();
    }

    testsupport::TempRoot root_{testsupport::TempRoot::memoryParent()};
};

// A FIFO at the settings path held the start up for ever, inside an open with every signal
// blocked.
TEST_F(HostileFilesTest, AFifoAtTheSettingsPathIsRefusedAndTheDefaultsUsed) {
    std::filesystem::create_directories(host("/mnt/nv_data"));
    ASSERT_EQ(mkfifo(host("/mnt/nv_data/user_settings.dat").c_str(), 0600), 0);
    const std::string log = runUntilStarted();
    EXPECT_NE(log.find("refused /mnt/nv_data/user_settings.dat: not a regular file"),
              std::string::npos)
        << log;
}

// Library files of megabytes, and a small one crafted to make the general parser take
// seconds, are each refused in a moment with a line naming the file; every slot is filled.
TEST_F(HostileFilesTest, OversizedAndCostlyLibraryFilesAreRefusedPromptly) {
    const auto declinedWithSettings = [](std::size_t bytes) {
        std::string text = "Version = 14;\nnote = \"\\q\";\n";
        for (int i = 0; text.size() < bytes; ++i) text += "k" + std::to_string(i) + " = 1;\n";
        return text;
    };
    const std::string costly = declinedWithSettings(200'000);
    const std::string huge = declinedWithSettings(3u << 20);
    put("/mnt/sd/library/bank01/patch01/Huge.jvp", huge);
    put("/mnt/sd/library/bank03/patch07/Costly.jvp", costly);
    put("/mnt/sd/library/sequences/bank02/seq05/Long.jvseq", huge);
    const std::string log = runUntilStarted();
    for (const char* line :
         {"refused /mnt/sd/library/bank01/patch01/Huge.jvp: too large (",
          "refused /mnt/sd/library/bank03/patch07/Costly.jvp: too many settings in one group\n",
          "refused /mnt/sd/library/sequences/bank02/seq05/Long.jvseq: too large ("}) {
        EXPECT_NE(log.find(line), std::string::npos) << line << "\n" << log;
    }
    EXPECT_NE(log.find("pylon-engine: libraries loaded: 256 patches (0 from files, 256 from the "
                       "initial patch), 256 sequences (0 from files, 256 from the defaults)\n"),
              std::string::npos)
        << log;
}

// A link planted at the name the screenshot was once written aside at ("<file>.part") led the
// screen's PNG into a file outside the root: the screenshot goes through a temporary file of its
// own, and the link and what it points at stay as they were.
TEST_F(HostileFilesTest, AScreenshotNeverWritesThroughALinkPlantedBesideIt) {
    namespace fs = std::filesystem;
    const fs::path outside =
        fs::temp_directory_path() / ("pylon-outside-shot-" + std::to_string(getpid()));
    std::ofstream(outside) << "not the program's";
    fs::create_directories(host("/run/pylon"));
    const std::string planted = host("/run/pylon/ui-screen.png.part");
    fs::create_symlink(outside, planted);

    ChildProcess child(PYLON_ENGINE_PATH, {}, {"PYLON_ROOT=" + root_.path()});
    ASSERT_TRUE(child.waitForError(STARTED, START_LIMIT)) << child.err();
    put("/run/pylon/ui-screenshot", "");
    platform::Framebuffer shot;
    const auto deadline = std::chrono::steady_clock::now() + 20s;
    while (!(fs::exists(host("/run/pylon/ui-screen.png")) &&
             !fs::exists(host("/run/pylon/ui-screenshot"))) &&
           std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(10ms);
    EXPECT_TRUE(shot.readPng(host("/run/pylon/ui-screen.png")));
    EXPECT_FALSE(fs::is_symlink(host("/run/pylon/ui-screen.png")));
    EXPECT_TRUE(fs::is_symlink(planted));
    std::ifstream in(outside);
    EXPECT_TRUE(std::string(std::istreambuf_iterator<char>(in), {}) == "not the program's")
        << "the file outside the root was written";
    child.sendSignal(SIGTERM);
    EXPECT_EQ(child.wait(60s), 0) << child.err();
    fs::remove(outside);
}

}  // namespace
