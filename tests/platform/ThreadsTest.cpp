/*
 * Starts threads through platform::startThread and checks what they really got. The function
 * observe runs inside the new thread and writes its policy, CPU, stack and names into an Observed
 * on the test's own stack, so the test must join the thread before it reads them or lets them go.
 * Refusals are judged by the captured stderr, where one warning serves the whole process until
 * rearmRefusalWarning is called. Failed set-up calls end the process, so they are checked in death
 * tests.
 */
#include "platform/Threads.h"

#include <gtest/gtest.h>
#include <sched.h>

#include <cerrno>
#include <cstring>
#include <string>

namespace {

// The stack a thread reports; the thread sanitizer adds room of its own to every stack.
void expectStack(std::size_t stack, std::size_t requested) {
#ifdef __SANITIZE_THREAD__
    EXPECT_GE(stack, requested);
#else
    EXPECT_EQ(stack, requested);
#endif
}

struct Observed {
    // SCHED_OTHER is 0 on Linux, so starting from 0 would let a policy that was never filled in
    // pass as an ordinary thread.
    int policy = -1;
    int cpuCount = 0;
    int onCpu = -1;
    std::size_t stack = 0;
    std::string fullName;
    char kernelName[32] = {};
};

void* observe(void* arg) {
    auto* o = static_cast<Observed*>(arg);
    // The thread renames itself, so the tests expect this name and not the one in the settings. It
    // is longer than the kernel keeps, which is why both names are read.
    platform::nameThisThread("pylon-ui-boot-status-pump-sother");
    sched_param p{};
    pthread_getschedparam(pthread_self(), &o->policy, &p);
    cpu_set_t cpus;
    pthread_getaffinity_np(pthread_self(), sizeof cpus, &cpus);
    o->cpuCount = CPU_COUNT(&cpus);
    // Keeps the highest CPU in the set, which is the thread's only CPU just when cpuCount is 1.
    for (int c = 0; c < CPU_SETSIZE; ++c)
        if (CPU_ISSET(c, &cpus)) o->onCpu = c;
    pthread_attr_t attr;
    // Reads the attributes of the running thread, not those asked for, and initializes attr
    // itself, so attr needs the destroy below.
    pthread_getattr_np(pthread_self(), &attr);
    pthread_attr_getstacksize(&attr, &o->stack);
    pthread_attr_destroy(&attr);
    o->fullName = platform::currentThreadName();
    pthread_getname_np(pthread_self(), o->kernelName, sizeof o->kernelName);
    return nullptr;
}

TEST(Threads, OrdinaryThreadGetsItsCpuStackAndNames) {
    Observed o;
    const pthread_t t =
        platform::startThread({"ui-boot-status-pump-thread", SCHED_OTHER, 0, 0}, observe, &o);
    pthread_join(t, nullptr);
    EXPECT_EQ(o.policy, SCHED_OTHER);
    EXPECT_EQ(o.cpuCount, 1);
    EXPECT_EQ(o.onCpu, 0);
    // These settings give no stack size, so 65536 is the default.
    expectStack(o.stack, 65536u);
    EXPECT_EQ(o.fullName, "pylon-ui-boot-status-pump-sother");
    EXPECT_STREQ(o.kernelName, "pylon-ui-boot-s");  // the kernel keeps 15 characters
}

TEST(Threads, RealTimeThreadRunsRealTimeOrFallsBackWithAWarning) {
    Observed o;
    ::testing::internal::CaptureStderr();
    // An earlier refusal in this process would have used up the one warning, and the fallback
    // branch below would then find no text.
    platform::rearmRefusalWarning();
    const pthread_t t = platform::startThread({"soundengine_dsp", SCHED_FIFO, 99, 1}, observe, &o);
    pthread_join(t, nullptr);
    const std::string warning = ::testing::internal::GetCapturedStderr();
    // Whether SCHED_FIFO is granted depends on the host's privileges, so either outcome passes,
    // but silence is accepted only with the real policy.
    if (o.policy == SCHED_FIFO) {
        EXPECT_EQ(o.onCpu, 1);
        EXPECT_TRUE(warning.empty());
    } else {
        EXPECT_EQ(o.policy, SCHED_OTHER);
        EXPECT_NE(warning.find("soundengine_dsp"), std::string::npos);
    }
    expectStack(o.stack, 65536u);
}

TEST(Threads, RefusedRealTimeOrCpuGivesAnOrdinaryThreadAndOneLineInAll) {
    // Forces the refusal, so the result is the same on a host that would grant real-time
    // scheduling.
    platform::setRealtimeAllowed(false);
    platform::rearmRefusalWarning();
    Observed o;
    ::testing::internal::CaptureStderr();
    pthread_t t = platform::startThread({"modmap_dsp", SCHED_FIFO, 99, 0}, observe, &o);
    pthread_join(t, nullptr);
    std::string warning = ::testing::internal::GetCapturedStderr();
    EXPECT_EQ(o.policy, SCHED_OTHER);
    EXPECT_EQ(warning,
              "modmap_dsp: real-time scheduling refused, running as an ordinary thread (and so "
              "does every later thread the host refuses)\n");

    // The next refused thread says nothing more.
    Observed second;
    ::testing::internal::CaptureStderr();
    t = platform::startThread({"soundengine_dsp", SCHED_FIFO, 99, 1}, observe, &second);
    pthread_join(t, nullptr);
    warning = ::testing::internal::GetCapturedStderr();
    // The switch is process-wide and would otherwise stay off for later tests.
    platform::setRealtimeAllowed(true);
    EXPECT_EQ(second.policy, SCHED_OTHER);
    EXPECT_EQ(warning, "");

    // A CPU the host does not have, in a process that has not warned yet.
    platform::rearmRefusalWarning();
    Observed far;
    ::testing::internal::CaptureStderr();
    // 1000 still fits the 1024 bits of a glibc cpu_set_t, so the mask can be built and it is the
    // host that refuses it.
    t = platform::startThread({"load-seq-thread", SCHED_OTHER, 0, 1000}, observe, &far);
    pthread_join(t, nullptr);
    warning = ::testing::internal::GetCapturedStderr();
    EXPECT_NE(warning.find("load-seq-thread: scheduling or CPU refused"), std::string::npos);
    EXPECT_EQ(std::count(warning.begin(), warning.end(), '\n'), 1);
    // The name is set by the thread itself, so this shows that it ran in spite of the refused CPU.
    EXPECT_EQ(far.fullName, "pylon-ui-boot-status-pump-sother");
}

void* nothing(void*) {
    return nullptr;
}

TEST(ThreadsDeathTest, SetUpFailuresEndTheProcessWithTheCallsText) {
    // Runs each death test in a freshly executed copy of the test program, since forking a process
    // that may have other threads is risky.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    struct Case {
        const char* call;
        platform::ThreadSettings settings;
        const char* text;
    };
    // Each text is a regular expression searched for in the child's stderr, hence the escaped
    // parentheses. The load-patch-thread row brings its own wording, which replaces the usual
    // pthread_setstacksize(name).
    const Case cases[] = {
        {"create", {"midi_router", SCHED_OTHER, 0, 0}, "pthread_create\\(midi_router\\): "},
        {"stack", {"midi_router", SCHED_OTHER, 0, 0}, "pthread_setstacksize\\(midi_router\\): "},
        {"stack",
         {"load-patch-thread", SCHED_OTHER, 0, 0, 65536, "pthread_setstacksize()"},
         "pthread_setstacksize\\(\\): "},
        {"affinity", {"cli_listener", SCHED_OTHER, 0, 0}, "pthread_attr_setaffinity_np\\(\\): "},
        {"init", {"cli_listener", SCHED_OTHER, 0, 0}, "pthread_attr_init\\(\\): "},
        {"inheritsched",
         {"ui-pump-thread", SCHED_OTHER, 0, 0},
         "pthread_attr_setinheritsched\\(\\): "},
        {"policy", {"modmap_dsp", SCHED_FIFO, 99, 0}, "pthread_attr_setschedpolicy\\(\\): "},
        {"param", {"soundengine_dsp", SCHED_FIFO, 99, 1}, "pthread_attr_setschedparam\\(\\): "},
        {"stack",
         {"ui-boot-status-pump-thread", SCHED_OTHER, 0, 0},
         "pthread_setstacksize\\(ui-boot-status-pump-thread\\): "},
    };
    for (const Case& c : cases) {
        // The injected failure is set in the child process and ends with it, so no row affects the
        // next.
        EXPECT_EXIT(
            {
                platform::injectThreadFailure(c.call, EAGAIN);
                platform::startThread(c.settings, nothing, nullptr);
            },
            ::testing::ExitedWithCode(1), c.text)
            << c.call;
    }
}

}  // namespace
