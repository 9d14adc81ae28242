// The running program stops its real-time and router threads and exits cleanly on SIGTERM and
// SIGINT.
#include <gtest/gtest.h>
#include <sched.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <csignal>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "calibration/CalFile.h"
#include "contracts/EngineMessages.h"
#include "tests/support/ChildProcess.h"
#include "tests/support/ProcessThreads.h"
#include "tests/support/TempRoot.h"

namespace {

using namespace std::chrono_literals;

using testsupport::waitForThread;

// A factory-test command into the program's port 1, as the test program outside sends it.
bool sendCommand(const std::string& root, const CliCommand& command) {
    const std::string path = root + "/dev/rtp1";
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    if (path.size() >= sizeof addr.sun_path) return false;
    std::memcpy(addr.sun_path, path.c_str(), path.size() + 1);
    const int fd = ::socket(AF_UNIX, SOCK_DGRAM, 0);
    if (fd < 0) return false;
    const bool sent = ::sendto(fd, &command, sizeof command, 0, reinterpret_cast<sockaddr*>(&addr),
                               sizeof addr) == static_cast<ssize_t>(sizeof command);
    ::close(fd);
    return sent;
}

std::string readFile(const std::string& path) {
    std::ifstream file(path);
    std::stringstream text;
    text << file.rdbuf();
    return text.str();
}

// Waits until the file holds text; false after the time-out.
bool waitForFileText(const std::string& path, const std::string& text,
                     std::chrono::milliseconds timeout) {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    while (readFile(path).find(text) == std::string::npos) {
        if (std::chrono::steady_clock::now() >= deadline) return false;
        std::this_thread::sleep_for(20ms);
    }
    return true;
}

// Waits until the file is there; false once the process has ended or the time is up.
bool waitForFile(const std::string& path, pid_t pid, std::chrono::milliseconds timeout) {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    while (!std::filesystem::exists(path)) {
        std::string state = readFile("/proc/" + std::to_string(pid) + "/stat");
        const std::size_t end = state.rfind(')');
        if (end == std::string::npos || state.compare(end, 3, ") Z") == 0) return false;
        if (std::chrono::steady_clock::now() >= deadline) return false;
        std::this_thread::sleep_for(20ms);
    }
    return true;
}

TEST(Shutdown, SignalWhileTheEngineRunsEndsBothRealTimeThreadsAndTheProcess) {
    for (int signal : {SIGTERM, SIGINT}) {
        testsupport::TempRoot root;
        testsupport::ChildProcess child(PYLON_ENGINE_PATH, {}, {"PYLON_ROOT=" + root.path()});
        ASSERT_TRUE(child.waitForOutput("reached pause()\n", 20s)) << child.err();
        // The engine runs a couple of hundred periods before the signal comes.
        ASSERT_TRUE(testsupport::waitForThreadRuns(child.pid(), "soundengine-dsp", 200, 60s));
        for (const char* comm : {"soundengine-dsp", "modmap-delay-ds", "midi-router-sot",
                                 "cli-listener-so", "pylon-ui-pump-s"})
            EXPECT_GT(waitForThread(child.pid(), comm, 5s), 0) << comm << " not running";
        child.sendSignal(signal);
        EXPECT_EQ(child.wait(), 0) << child.err();
        EXPECT_NE(child.out().find("pylon-engine exiting\n"), std::string::npos);
        EXPECT_EQ(child.err().find("Sanitizer"), std::string::npos) << child.err();
        EXPECT_EQ(child.err().find("runtime error"), std::string::npos) << child.err();
    }
}

// The calibrator thread waits on captures that only the engine's calibration periods fill: a
// signal during a factory calibration (command 22) stops the run, and the process ends with
// status 0 as from any other state.
TEST(Shutdown, SignalDuringAFactoryCalibrationEndsTheRunAndTheProcess) {
    testsupport::TempRoot root(testsupport::TempRoot::memoryParent());
    testsupport::ChildProcess child(PYLON_ENGINE_PATH, {}, {"PYLON_ROOT=" + root.path()});
    ASSERT_TRUE(child.waitForOutput("reached pause()\n", 20s)) << child.err();
    ASSERT_TRUE(sendCommand(root.path(), {22, 0, 0}));
    // The first trim search runs: its captures are under way.
    const std::string log = root.path() + "/mnt/nv_data/autocal-verbose.log";
    ASSERT_TRUE(waitForFileText(log, "Begin Mod Osc Sine Cal for voice 0", 20s)) << readFile(log);
    child.sendSignal(SIGTERM);
    EXPECT_EQ(child.wait(), 0) << child.err();
    EXPECT_NE(child.out().find("pylon-engine exiting\n"), std::string::npos);
    EXPECT_NE(readFile(log).find("Calibration interrupted"), std::string::npos) << readFile(log);
    EXPECT_EQ(child.err().find("Sanitizer"), std::string::npos) << child.err();
}

// Factory commands still queued on port 1 when the signal comes are dropped: the listener
// finishes the one it runs and stops, so a backlog of one-second clock-loopback tests or of
// calibration saves does not hold the shutdown for its whole length. Each backlog has a command
// that prints once per round, which counts the rounds carried out.
TEST(Shutdown, SignalWithFactoryCommandsQueuedEndsAfterTheRunningOne) {
    struct Backlog {
        std::vector<std::int32_t> round;  // the codes of one round, in order
        int rounds;
        const char* verdict;  // printed once per round
        int mostCarriedOut;
    };
    // One-second loopback tests: the one seen, the one running at the signal, perhaps one more
    // before the listener is told to stop. Calibration saves, each followed by the input report:
    // a few milliseconds a round, so a loaded machine may run some more before the signal lands,
    // but never the backlog's whole length.
    const Backlog backlogs[] = {{{38}, 40, "clock-loopback: ", 3},
                                {{29, 21}, 600, "External ADC Inputs", 100}};
    for (const Backlog& backlog : backlogs) {
        SCOPED_TRACE(backlog.verdict);
        testsupport::TempRoot root;
        testsupport::ChildProcess child(PYLON_ENGINE_PATH, {}, {"PYLON_ROOT=" + root.path()});
        ASSERT_TRUE(child.waitForOutput("reached pause()\n", 20s)) << child.err();
        for (int n = 0; n < backlog.rounds; ++n) {
            for (std::int32_t code : backlog.round)
                ASSERT_TRUE(sendCommand(root.path(), {code, 0, 0})) << n;
        }
        ASSERT_TRUE(child.waitForOutput(backlog.verdict, 60s)) << child.out();
        child.sendSignal(SIGTERM);
        EXPECT_EQ(child.wait(120s), 0) << child.err();
        EXPECT_NE(child.out().find("pylon-engine exiting\n"), std::string::npos);
        int carriedOut = 0;
        for (std::size_t at = child.out().find(backlog.verdict); at != std::string::npos;
             at = child.out().find(backlog.verdict, at + 1))
            ++carriedOut;
        EXPECT_LE(carriedOut, backlog.mostCarriedOut) << "of " << backlog.rounds;
    }
}

// With the reader of its standard output gone, the program's next line (a factory command's
// report, "received SIGTERM") used to kill it by SIGPIPE: a write that fails costs the line
// only, and the signal ends it in order, with its run log and status 0.
TEST(Shutdown, WithItsOutputsReaderGoneTheProgramRunsOnAndShutsDownInOrder) {
    for (const bool command : {false, true}) {
        SCOPED_TRACE(command ? "after a factory command's report" : "at the signal's line");
        testsupport::TempRoot root(testsupport::TempRoot::memoryParent());
        testsupport::ChildProcess child(PYLON_ENGINE_PATH, {}, {"PYLON_ROOT=" + root.path()});
        ASSERT_TRUE(child.waitForOutput("reached pause()\n", 20s)) << child.err();
        child.closeOutput();
        if (command) {
            // The report of the inputs goes to standard output; the save after it shows that
            // the listener, and the process, lived through it.
            const std::string saved = root.path() + calibration::CAL_FILE_PATH;
            std::filesystem::remove(saved);
            ASSERT_TRUE(sendCommand(root.path(), {21, 0, 0}));
            ASSERT_TRUE(sendCommand(root.path(), {29, 0, 0}));
            EXPECT_TRUE(waitForFile(saved, child.pid(), 20s)) << child.err();
        }
        child.sendSignal(SIGTERM);
        EXPECT_EQ(child.wait(60s), 0) << child.err();
        EXPECT_NE(child.err().find("pylon-engine: ran "), std::string::npos) << child.err();
    }
}

}  // namespace

namespace {

struct ThreadRow {
    const char* comm;  // the kernel's first 15 characters of the thread's name
    int policy;
    int cpu;
};

// Each thread that runs for the life of the process: real-time ones with their policy and CPU,
// or ordinary ones where the host refuses real time or the CPU, after one warning for them all.
TEST(Threads, RunWithTheirPolicyAndCpu) {
    const ThreadRow rows[] = {
        {"soundengine-dsp", SCHED_FIFO, 1},  {"modmap-delay-ds", SCHED_FIFO, 0},
        {"midi-router-sot", SCHED_OTHER, 0}, {"cli-listener-so", SCHED_OTHER, 0},
        {"pylon-ui-pump-s", SCHED_OTHER, 0},
    };
    testsupport::TempRoot root(testsupport::TempRoot::memoryParent());
    testsupport::ChildProcess child(PYLON_ENGINE_PATH, {}, {"PYLON_ROOT=" + root.path()});
    ASSERT_TRUE(child.waitForOutput("reached pause()\n", 20s)) << child.err();
    const std::string& err = child.err();
    int warnings = 0;
    for (std::size_t at = err.find("refused, running as an ordinary thread");
         at != std::string::npos; at = err.find("refused, running as an ordinary thread", at + 1))
        ++warnings;
    EXPECT_LE(warnings, 1) << err;
    cpu_set_t ours;
    ASSERT_EQ(sched_getaffinity(0, sizeof ours, &ours), 0);
    for (const ThreadRow& row : rows) {
        const pid_t tid = waitForThread(child.pid(), row.comm, 5s);
        ASSERT_GT(tid, 0) << row.comm;
        cpu_set_t cpus;
        ASSERT_EQ(sched_getaffinity(tid, sizeof cpus, &cpus), 0) << row.comm;
        const int policy = sched_getscheduler(tid);
        if (warnings == 1 && (policy != row.policy || !CPU_ISSET(row.cpu, &ours))) {
            EXPECT_EQ(policy, SCHED_OTHER) << row.comm;
            continue;
        }
        EXPECT_EQ(policy, row.policy) << row.comm;
        EXPECT_EQ(CPU_COUNT(&cpus), 1) << row.comm;
        EXPECT_TRUE(CPU_ISSET(row.cpu, &cpus)) << row.comm;
        if (row.policy == SCHED_FIFO) {
            sched_param param{};
            sched_getparam(tid, &param);
            EXPECT_EQ(param.sched_priority, 99) << row.comm;
        }
    }
    child.sendSignal(SIGTERM);
    EXPECT_EQ(child.wait(), 0) << child.err();
}

// A signal at any stage of the start-up, the power-up's waits included, ends the process with
// status 0 once everything has started, with every thread stopped.
TEST(Shutdown, SignalDuringTheStartUpEndsWithStatusZero) {
    const std::pair<const char*, int> cases[] = {
        {"pylon-engine: lookup tables built\n", SIGTERM},
        {"pylon-engine: powering up the analogue section\n", SIGINT},
        {"pylon-engine: analogue section powered up\n", SIGTERM},
        {"pylon-engine: libraries loaded", SIGINT},
    };
    for (const auto& [stage, signal] : cases) {
        testsupport::TempRoot root(testsupport::TempRoot::memoryParent());
        testsupport::ChildProcess child(PYLON_ENGINE_PATH, {}, {"PYLON_ROOT=" + root.path()});
        ASSERT_TRUE(child.waitForError(stage, 20s)) << child.err();
        child.sendSignal(signal);
        EXPECT_EQ(child.wait(), 0) << stage << child.err();
        EXPECT_NE(child.out().find("pylon-engine exiting\n"), std::string::npos) << stage;
        EXPECT_NE(child.err().find("pylon-engine: every thread started\n"), std::string::npos);
        EXPECT_EQ(child.err().find("Sanitizer"), std::string::npos) << child.err();
    }
}

}  // namespace
