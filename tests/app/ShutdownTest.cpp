// The running program stops its real-time and router threads and exits cleanly on SIGTERM and
// SIGINT.
#include <gtest/gtest.h>

#include <csignal>
#include <filesystem>
#include <fstream>
#include <set>
#include <string>
#include <thread>

#include "tests/support/ChildProcess.h"
#include "tests/support/TempRoot.h"

namespace {

using namespace std::chrono_literals;

std::set<std::string> threadNames(pid_t pid) {
    std::set<std::string> names;
    const std::string tasks = "/proc/" + std::to_string(pid) + "/task";
    for (const auto& entry : std::filesystem::directory_iterator(tasks)) {
        std::ifstream comm(entry.path() / "comm");
        std::string name;
        std::getline(comm, name);
        names.insert(name);
    }
    return names;
}

TEST(Shutdown, SignalWhileTheEngineRunsEndsBothRealTimeThreadsAndTheProcess) {
    for (int signal : {SIGTERM, SIGINT}) {
        testsupport::TempRoot root;
        testsupport::ChildProcess child(PYLON_ENGINE_PATH, {}, {"PYLON_ROOT=" + root.path()});
        ASSERT_TRUE(child.waitForOutput("reached pause()\n", 20s)) << child.err();
        // Let the engine run its periods for a while before the signal comes.
        std::this_thread::sleep_for(200ms);
        const auto names = threadNames(child.pid());
        EXPECT_TRUE(names.count("soundengine-dsp")) << "period thread not running";
        EXPECT_TRUE(names.count("modmap-delay-ds")) << "modulation thread not running";
        EXPECT_TRUE(names.count("midi-router-sot")) << "MIDI router thread not running";
        EXPECT_TRUE(names.count("cli-listener-so")) << "diagnostic listener not running";
        EXPECT_TRUE(names.count("pylon-ui-pump-s")) << "UI pump not running";
        child.sendSignal(signal);
        EXPECT_EQ(child.wait(), 0) << child.err();
        EXPECT_NE(child.out().find("pylon-engine exiting\n"), std::string::npos);
        EXPECT_EQ(child.err().find("Sanitizer"), std::string::npos) << child.err();
        EXPECT_EQ(child.err().find("runtime error"), std::string::npos) << child.err();
    }
}

}  // namespace
