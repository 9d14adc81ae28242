// The entry point's signal wait with threads running: a signal that comes while the main thread
// is still blocked writing "reached pause()" (standard output full) ends the wait all the same.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <cstdio>
#include <string>
#include <thread>

#include "app/EntryPoint.h"
#include "platform/DataRoot.h"
#include "tests/support/TempRoot.h"

namespace {

using namespace std::chrono_literals;

int gReady = -1;  // the child's side pipe: one byte once its threads run

// Starts threads that keep running, as the program's bring-up does.
void bringUpWithThreads(bool) {
    for (int i = 0; i < 4; ++i) {
        std::thread([] {
            for (;;) std::this_thread::sleep_for(1ms);
        }).detach();
    }
    const char byte = 1;
    (void)!write(gReady, &byte, 1);
}

// Reads from fd until text appears or the time is up; returns everything read.
std::string readUntil(int fd, const std::string& text, std::chrono::milliseconds timeout) {
    std::string got;
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    while (got.find(text) == std::string::npos) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            deadline - std::chrono::steady_clock::now());
        pollfd pfd{fd, POLLIN, 0};
        if (left.count() <= 0 || poll(&pfd, 1, static_cast<int>(left.count())) <= 0) break;
        char buf[65536];
        const ssize_t n = read(fd, buf, sizeof buf);
        if (n <= 0) break;
        got.append(buf, static_cast<std::size_t>(n));
    }
    return got;
}

struct Case {
    int signal;
    const char* line;
};

TEST(SignalWait, EndsWhenTheSignalComesWhileOutputIsBlockedAndThreadsRun) {
    testsupport::TempRoot root;
    for (const Case& c : {Case{SIGTERM, "received SIGTERM\n"}, Case{SIGINT, "received SIGINT\n"}}) {
        int out[2], ready[2];
        ASSERT_EQ(pipe2(out, O_CLOEXEC), 0);
        ASSERT_EQ(pipe2(ready, O_CLOEXEC), 0);
        // Standard output full before the program writes a line.
        fcntl(out[1], F_SETFL, O_NONBLOCK);
        const std::string filler(4096, 'x');
        std::size_t filled = 0;
        for (ssize_t n; (n = write(out[1], filler.data(), filler.size())) > 0;)
            filled += static_cast<std::size_t>(n);
        fcntl(out[1], F_SETFL, 0);

        std::fflush(stdout);  // nothing of this process's output goes to the child's
        const pid_t child = fork();
        if (child == 0) {
            // A stream with no history, as at a program's start, so line buffering takes.
            if (!std::freopen("/dev/null", "w", stdout)) _exit(3);
            dup2(out[1], STDOUT_FILENO);
            gReady = ready[1];
            char name[] = "pylon-engine";
            char* argv[] = {name, nullptr};
            _exit(app::runMain(1, argv, bringUpWithThreads));
        }
        close(out[1]);
        close(ready[1]);
        ASSERT_FALSE(readUntil(ready[0], "\1", 10s).empty());
        // Let the main thread block in its write, then signal the process.
        std::this_thread::sleep_for(100ms);
        kill(child, c.signal);
        std::this_thread::sleep_for(100ms);

        const std::string got = readUntil(out[0], "pylon-engine exiting\n", 5s);
        int status = -1;
        bool exited = false;
        for (int i = 0; i < 300 && !exited; ++i) {
            exited = waitpid(child, &status, WNOHANG) == child;
            if (!exited) std::this_thread::sleep_for(10ms);
        }
        if (!exited) {
            kill(child, SIGKILL);
            waitpid(child, &status, 0);
        }
        EXPECT_TRUE(exited) << "the wait never ended";
        EXPECT_TRUE(exited && WIFEXITED(status) && WEXITSTATUS(status) == 0);
        ASSERT_GE(got.size(), filled);
        EXPECT_EQ(got.substr(filled),
                  std::string("reached pause()\n") + c.line + "pylon-engine exiting\n");
        close(out[0]);
        close(ready[0]);
    }
}

void bringUpInterrupted(bool) {
    kill(getpid(), SIGTERM);
}

// A signal during the bring-up waits until the start-up is complete, then ends the process as
// one during the wait does: status 0, nothing left running.
TEST(SignalWait, SignalDuringTheBringUpEndsTheProcessWithStatusZero) {
    testsupport::TempRoot root;
    int out[2];
    ASSERT_EQ(pipe2(out, O_CLOEXEC), 0);
    std::fflush(stdout);
    const pid_t child = fork();
    if (child == 0) {
        if (!std::freopen("/dev/null", "w", stdout)) _exit(3);
        dup2(out[1], STDOUT_FILENO);
        char name[] = "pylon-engine";
        char* argv[] = {name, nullptr};
        _exit(app::runMain(1, argv, bringUpInterrupted));
    }
    close(out[1]);
    const std::string got = readUntil(out[0], "pylon-engine exiting\n", 5s);
    int status = 0;
    waitpid(child, &status, 0);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    EXPECT_EQ(got, "reached pause()\nreceived SIGTERM\npylon-engine exiting\n");
    close(out[0]);
}

}  // namespace
