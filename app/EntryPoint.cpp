#include "app/EntryPoint.h"

#include <gflags/gflags.h>
#include <glog/logging.h>
#include <sys/mman.h>
#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "app/BringUp.h"
#include "platform/DataRoot.h"

namespace app {
namespace {
constexpr const char USE_TIMER_IRQ[] = "--use-timer-irq";
constexpr std::size_t USE_TIMER_IRQ_LEN = sizeof(USE_TIMER_IRQ) - 1;
static_assert(USE_TIMER_IRQ_LEN == 15);
static_assert(sizeof(USAGE_TEXT) - 1 == 224);
}  // namespace

void printUsage() {
    std::fwrite(USAGE_TEXT, 1, sizeof(USAGE_TEXT) - 1, stderr);
    std::fputc('\n', stderr);
    std::exit(1);
}

bool parseCommandLine(int argc, char** argv, bool& useTimerIrq) {
    for (int i = 1; i < argc; ++i) {
        if (std::strncmp(argv[i], USE_TIMER_IRQ, USE_TIMER_IRQ_LEN) != 0) return false;
    }
    useTimerIrq = argc > 1;
    return true;
}

void onSignal(int signal) {
    // puts is what the system has always used here; the handler only interrupts pause().
    if (signal == SIGINT) std::puts("received SIGINT");
    if (signal == SIGTERM) std::puts("received SIGTERM");
}

int runMain(int argc, char** argv, BringUpFunction bringUpFunction) {
    // Blocked from the start: every thread the bring-up starts inherits the mask, so the two
    // signals wait, whenever they come, for the one place that takes them, the wait below. One
    // that comes during the start-up ends the process there, cleanly, once all has started.
    sigset_t waitSignals, previous;
    sigemptyset(&waitSignals);
    sigaddset(&waitSignals, SIGINT);
    sigaddset(&waitSignals, SIGTERM);
    sigprocmask(SIG_BLOCK, &waitSignals, &previous);

    // A reader of standard output that went away costs the messages, not the process.
    std::signal(SIGPIPE, SIG_IGN);

    mlockall(MCL_CURRENT | MCL_FUTURE);  // best effort: the host may refuse it

    bool useTimerIrq = false;
    if (!parseCommandLine(argc, argv, useTimerIrq)) printUsage();

    setlinebuf(stdout);

    // Everything the process keeps lives under the data root: it must be this user's alone.
    if (const std::string problem = platform::prepareDataRoot(); !problem.empty()) {
        std::fprintf(stderr, "data root refused: %s\n", problem.c_str());
        return 1;
    }
    // One instance per root: a second one must not clean up or write beside the first.
    std::string problem;
    switch (platform::lockDataRoot(problem)) {
        case platform::RootLock::Held:
            break;
        case platform::RootLock::InUse:
            std::fprintf(stderr, "data root in use: %s\n", problem.c_str());
            return 1;
        case platform::RootLock::Failed:
            std::fprintf(stderr, "data root refused: %s\n", problem.c_str());
            return 1;
    }
    // A root that takes no files would fail only deep in the start-up, naming nothing.
    if (problem = platform::writableRootProblem(); !problem.empty()) {
        std::fprintf(stderr, "data root refused: %s\n", problem.c_str());
        return 1;
    }

    FLAGS_log_dir = platform::hostPath("/");
    FLAGS_alsologtostderr = true;
    google::InitGoogleLogging("pylon-soundengine");

    bringUpFunction(useTimerIrq);

    if (std::signal(SIGINT, onSignal) == SIG_ERR) std::puts("couldn't register SIGINT handler");
    if (std::signal(SIGTERM, onSignal) == SIG_ERR) std::puts("couldn't register SIGTERM handler");

    std::puts("reached pause()");
    sigset_t during = previous;
    sigdelset(&during, SIGINT);
    sigdelset(&during, SIGTERM);
    sigsuspend(&during);
    // Only this thread takes them from here on: a second one during the shutdown prints its
    // line again.
    sigprocmask(SIG_SETMASK, &previous, nullptr);

    std::puts("pylon-engine exiting");
    // The real-time threads end before any object they use goes.
    shutDown();
    return 0;
}

}  // namespace app
